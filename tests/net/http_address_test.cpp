/*
 * Runs IsAbsoluteWebAddress over a table of strings. Surrounding whitespace, a space in the path,
 * an ftp scheme and a bare host with a port count as absolute. A missing scheme, an empty host, an
 * unknown scheme or a port above 65535 do not.
 */
#include "net/http_address.h"

#include <gtest/gtest.h>

namespace brelox {
namespace {

struct AddressCase {
    const char* address;
    bool absolute;
};

// Quotes the address so leading spaces and the empty case stay visible in a failure message.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << '"' << c.address << '"';
}

class AbsoluteAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AbsoluteAddressTest, NeedsSchemeServerPathAndPort) {
    EXPECT_EQ(IsAbsoluteWebAddress(GetParam().address), GetParam().absolute);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AbsoluteAddressTest,
    ::testing::Values(AddressCase{"http://videos.example/watch?v=42", true},
                      AddressCase{"https://videos.example:8443/a/b#t=3", true},
                      AddressCase{"http://127.0.0.1:8080", true}, // the path is "/"
                      AddressCase{"  http://videos.example/with space\n", true},
                      AddressCase{"ftp://files.example/clip.flv", true},
                      AddressCase{"videos.example/watch?v=42", false},
                      AddressCase{"www.videos.example", false},
                      AddressCase{"localhost:8080/watch", false}, AddressCase{"/watch?v=42", false},
                      AddressCase{"http://", false}, AddressCase{"http:///watch", false},
                      AddressCase{"nosuchscheme://videos.example/watch", false},
                      AddressCase{"http://videos.example:99999/watch", false},
                      AddressCase{"", false}));

} // namespace
} // namespace brelox
