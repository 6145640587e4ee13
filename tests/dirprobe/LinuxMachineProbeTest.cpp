// The Linux twin's answers: version from the kernel release, folders from the special-folder
// table, no editions, and the 32-bit-on-64-bit rule.
#include "LinuxMachineProbe.h"
#include "Report.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdlib>

namespace dirprobe {
namespace {

struct ReleaseCase {
    std::string_view release;
    std::uint32_t major;
    std::uint32_t minor;
};

class DirprobeKernelRelease : public testing::TestWithParam<ReleaseCase> {};

// Each case checks that the platform id is kLinuxPlatformId whatever the string holds, and that
// major and minor match the expected pair.
TEST_P(DirprobeKernelRelease, GivesMajorAndMinor) {
    const VersionRecord version = VersionFromKernelRelease(GetParam().release);
    EXPECT_EQ(version.platformId, kLinuxPlatformId);
    EXPECT_EQ(version.majorVersion, GetParam().major);
    EXPECT_EQ(version.minorVersion, GetParam().minor);
}

// The cases expect "6.1.0-18-amd64" to give 6 and 1, so anything after the minor is ignored. "6"
// has no minor and gives 6 and 0. In "6.x-custom" no digits follow the dot, so the minor is 0.
// Empty text and "rc1" have no leading number and give 0 and 0.
INSTANTIATE_TEST_SUITE_P(Releases, DirprobeKernelRelease,
                         testing::Values(ReleaseCase{"6.1.0-18-amd64", 6, 1},
                                         ReleaseCase{"5.10.0-28-cloud-amd64", 5, 10}, ReleaseCase{"4.19", 4, 19},
                                         ReleaseCase{"6", 6, 0}, ReleaseCase{"6.x-custom", 6, 0}, ReleaseCase{"", 0, 0},
                                         ReleaseCase{"rc1", 0, 0}));

// The live probe is compared with the parser run on uname's own release, so the test holds on any
// kernel. A Linux version must still give an empty OS version name.
TEST(DirprobeLinuxProbe, KernelVersionNamesNoWindowsVersion) {
    LinuxMachineProbe probe;
    utsname name{};
    ASSERT_EQ(::uname(&name), 0);
    const VersionRecord version = probe.Version();
    const VersionRecord expected = VersionFromKernelRelease(name.release);
    EXPECT_EQ(version.majorVersion, expected.majorVersion);
    EXPECT_EQ(version.minorVersion, expected.minorVersion);
    EXPECT_GT(version.majorVersion, 0u);
    EXPECT_EQ(OsVersionName(version), "");
}

struct BitnessCase {
    std::string_view machine;
    unsigned processBits;
    bool expected;
};

class DirprobeLinuxWow64 : public testing::TestWithParam<BitnessCase> {};

TEST_P(DirprobeLinuxWow64, OnlyA32BitProcessOnA64BitKernel) {
    EXPECT_EQ(Runs32BitOn64BitKernel(GetParam().machine, GetParam().processBits), GetParam().expected);
}

// The cases expect true only when a 32-bit process runs on a machine name containing "64". "i686"
// and "armv7l" lack it, so they give false even for a 32-bit process.
INSTANTIATE_TEST_SUITE_P(Machines, DirprobeLinuxWow64,
                         testing::Values(BitnessCase{"x86_64", 32, true}, BitnessCase{"x86_64", 64, false},
                                         BitnessCase{"aarch64", 32, true}, BitnessCase{"s390x", 32, true},
                                         BitnessCase{"i686", 32, false}, BitnessCase{"armv7l", 32, false}));

TEST(DirprobeLinuxProbe, ThisBuildOnThisKernel) {
    LinuxMachineProbe probe;
    utsname name{};
    ASSERT_EQ(::uname(&name), 0);
    // The expected answer follows the same rule as the cases above: a 4-byte pointer means a
    // 32-bit build, and the machine name is taken from uname.
    const bool expected = sizeof(void*) == 4 && std::string_view(name.machine).find("64") != std::string_view::npos;
    EXPECT_EQ(probe.IsWow64(), expected ? Wow64Answer::Yes : Wow64Answer::No);
}

TEST(DirprobeLinuxProbe, FoldersComeFromTheSpecialFolderTable) {
    ::setenv("CSIDL_COMMON_APPDATA", "/srv/common/", 1);
    ::setenv("CSIDL_WINDOWS", "/opt/windows", 1);
    ::unsetenv("CSIDL_SYSTEM");
    LinuxMachineProbe probe;
    // The trailing slash given in the environment comes back stripped. 35 and 36 answer with the
    // variables set above.
    EXPECT_EQ(probe.FolderPath(35), "/srv/common");
    EXPECT_EQ(probe.FolderPath(36), "/opt/windows");
    EXPECT_EQ(probe.FolderPath(37), "");  // Linux has no system folder
    ::unsetenv("CSIDL_COMMON_APPDATA");
    // The same probe now answers with the fallback, so the environment is read at each call rather
    // than when the probe is built. CSIDL_WINDOWS is unset afterwards so later tests in this
    // process do not see it.
    EXPECT_EQ(probe.FolderPath(35), "/var/lib");
    ::unsetenv("CSIDL_WINDOWS");
}

// Every registry read on Linux answers KeyMissing, which leaves the edition lines empty.
TEST(DirprobeLinuxProbe, HasNoRegistry) {
    LinuxMachineProbe probe;
    EXPECT_EQ(probe.ReadMachineText("SOFTWARE\\Quorvex\\Cuewise Alpha", "Application Path").kind,
              RegistryText::Kind::KeyMissing);
}

}  // namespace
}  // namespace dirprobe
