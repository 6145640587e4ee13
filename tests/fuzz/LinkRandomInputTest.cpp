// Bounded random-input run of the link's inbound handling: a fixed seed, random pokes rich
// in line breaks, zero bytes and broken UTF-8, plus the sizes at the limit.
#include "LinkInvariants.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace lecterna {
namespace {

TEST(LinkRandomInput, EveryPokeKeepsTheInvariants) {
    std::mt19937 rng(20261216);
    const std::string interesting = std::string("\r\n\0 Chair", 9) + "\xC3\xAB\xEB\xED\xA0\x80\xF0\x90\x91\x8F\xFF";
    for (int run = 0; run < 5000; ++run) {
        std::string input(1, static_cast<char>(rng() & 0xFF));
        const std::size_t length = rng() % 200;
        for (std::size_t i = 0; i < length; ++i) {
            input += (rng() % 3 == 0) ? static_cast<char>(rng() & 0xFF) : interesting[rng() % interesting.size()];
        }
        test::CheckLinkPoke(input);
    }
    for (std::size_t size : {std::size_t{0}, std::size_t{64 * 1024}, std::size_t{64 * 1024 + 1}, std::size_t{1 << 20}})
        test::CheckLinkPoke(std::string(1, '\x03') + std::string(size, 'a'));
    SUCCEED() << "every invariant held (a broken one aborts)";
}

}  // namespace
}  // namespace lecterna
