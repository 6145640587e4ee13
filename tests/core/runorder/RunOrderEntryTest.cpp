// Which preset a run order entry names, and what the grid and report show for it.
#include "runorder/RunOrderEntry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lecterna {
namespace {

// One row of the table: the entry text, the index RunOrderPresetIndex should give, and which ID
// RunOrderEntryIdentifier should show.
struct EntryCase {
    std::string entry;
    std::optional<int> index;
    enum Shown { Named, PresetZero, Nothing } shown;
};

// Makes gtest print the entry in quotes in failure messages, so empty or space-padded entries stay
// visible.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << '"' << c.entry << '"'; }

class RunOrderEntryRule : public testing::TestWithParam<EntryCase> {
protected:
    // Every preset gets a short ID, and presets 0, 13 and 499 get distinct ones, so a wrong index
    // or a fallback to preset 0 shows up.
    static PresetTable Table() {
        PresetTable table;
        for (int i = 0; i < kPresetCount; ++i)
            table[i].ID = u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        table[0].ID = u"Zero";
        table[13].ID = u"Thirteen";
        table[499].ID = u"Last";
        return table;
    }
};

// There are three outcomes. Text that parses as an index in range names that preset. A number
// outside the range shows nothing. Text that is not a whole number shows the ID of preset 0.
TEST_P(RunOrderEntryRule, IndexAndIdentifier) {
    const EntryCase& c = GetParam();
    const PresetTable table = Table();
    EXPECT_EQ(RunOrderPresetIndex(c.entry), c.index);
    const std::u16string shown = RunOrderEntryIdentifier(c.entry, table);
    switch (c.shown) {
    case EntryCase::Named:
        EXPECT_EQ(shown, table[*c.index].ID);
        break;
    case EntryCase::PresetZero:
        EXPECT_EQ(shown, u"Zero");
        break;
    case EntryCase::Nothing:
        EXPECT_EQ(shown, u"");
        break;
    }
}

// Leading zeros, a plus sign and "-0" are accepted. 500 and -1 fall outside 0 to 499. 4294967309
// is 2^32 + 13 and must not wrap to 13. Surrounding spaces, hex, a decimal point, a bare sign, an
// embedded NUL and non-ASCII bytes all count as not a number.
INSTANTIATE_TEST_SUITE_P(Entries, RunOrderEntryRule,
                         testing::Values(EntryCase{"0", 0, EntryCase::Named}, EntryCase{"13", 13, EntryCase::Named},
                                         EntryCase{"499", 499, EntryCase::Named}, EntryCase{"007", 7, EntryCase::Named},
                                         EntryCase{"+5", 5, EntryCase::Named}, EntryCase{"-0", 0, EntryCase::Named},
                                         EntryCase{"500", std::nullopt, EntryCase::Nothing},
                                         EntryCase{"-1", std::nullopt, EntryCase::Nothing},
                                         EntryCase{"4294967309", std::nullopt, EntryCase::Nothing},
                                         EntryCase{"99999999999999999999999999", std::nullopt, EntryCase::Nothing},
                                         EntryCase{"abc", std::nullopt, EntryCase::PresetZero},
                                         EntryCase{"", std::nullopt, EntryCase::PresetZero},
                                         EntryCase{" 12", std::nullopt, EntryCase::PresetZero},
                                         EntryCase{"12 ", std::nullopt, EntryCase::PresetZero},
                                         EntryCase{"0x0C", std::nullopt, EntryCase::PresetZero},
                                         EntryCase{"1.5", std::nullopt, EntryCase::PresetZero},
                                         EntryCase{"-", std::nullopt, EntryCase::PresetZero},
                                         EntryCase{std::string("1\0", 2), std::nullopt, EntryCase::PresetZero},
                                         EntryCase{"\xFF\xFE", std::nullopt, EntryCase::PresetZero}));

// The identifier is looked up in the table on each call, so renaming preset 12 changes what its
// entry shows.
TEST(RunOrderEntryDisplay, FollowsTheCurrentIdOfThePreset) {
    PresetTable table;
    table[12].ID = u"Chair";
    EXPECT_EQ(RunOrderEntryIdentifier("12", table), u"Chair");
    table[12].ID = u"Vice Chair";
    EXPECT_EQ(RunOrderEntryIdentifier("12", table), u"Vice Chair");
}

}  // namespace
}  // namespace lecterna
