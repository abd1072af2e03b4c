/*
 * Pins down who may enter the web console: which token, cookie and Origin values the access
 * functions accept. The tests go from the parts to the whole, first making and comparing tokens,
 * then finding one in a request target or a Cookie header, then the decision that joins the two.
 * The origin check for upgrades stands apart, since it looks at no token. The last tests read a
 * token from a real file in the temporary directory, which the fixture removes after each of them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/console/web/access.h"

namespace lx::tools::console::web {
namespace {

TEST(WebAccess, NewTokensAreLongRandomHex) {
  std::string a = newToken(), b = newToken();
  EXPECT_GE(a.size(), kMinTokenBytes);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  // A generator that returned a fixed value would pass the length and alphabet checks above; only
  // a second token shows it.
  EXPECT_NE(a, b);
}

TEST(WebAccess, TokensCompareWhole) {
  const std::string token = "0123456789abcdef0123";
  EXPECT_TRUE(sameToken(token, token));
  EXPECT_FALSE(sameToken("0123456789abcdef012", token));    // a prefix
  EXPECT_FALSE(sameToken("0123456789abcdef01234", token));  // longer
  EXPECT_FALSE(sameToken("1123456789abcdef0123", token));
  // Plain string equality would say true here, and a server with an empty token would then admit a
  // request that carries none.
  EXPECT_FALSE(sameToken("", ""));  // no token, no entry
}

TEST(WebAccess, QueryParametersAreFoundAndDecoded) {
  struct Case {
    const char* target;
    std::optional<std::string> token;
  };
  // nullopt means the parameter is absent, while "" means it is there without a value. The name
  // must match whole, so neither "tok" nor "xtoken" counts as "token", and a fragment after '#' is
  // not part of the value.
  const Case cases[] = {
      {"/?token=abc", "abc"},
      {"/index.html?x=1&token=a%2Fb&y=2", "a/b"},
      {"/?tok=abc", std::nullopt},
      {"/", std::nullopt},
      {"/?token=", ""},
      {"/?token=abc#frag", "abc"},
      {"/?xtoken=abc", std::nullopt},
      {"/?token=bad%zz", "bad%zz"},  // a broken escape stays as it is
  };
  for (const auto& c : cases) EXPECT_EQ(queryParameter(c.target, "token"), c.token) << c.target;
  EXPECT_EQ(targetPath("/ws?token=1"), "/ws");
  EXPECT_EQ(targetPath("/console.js"), "/console.js");
}

TEST(WebAccess, CookiesAreFoundByName) {
  EXPECT_EQ(cookieValue("a=1; lx_console_8080=xyz; b=2", "lx_console_8080"), "xyz");
  EXPECT_EQ(cookieValue("lx_console_8080=xyz", "lx_console_8080"), "xyz");
  // Browsers share cookies between all ports of a host, so the port in the name is what keeps two
  // consoles on one machine apart.
  EXPECT_EQ(cookieValue("lx_console_8081=xyz", "lx_console_8080"), std::nullopt);
  EXPECT_EQ(cookieValue("", "lx_console_8080"), std::nullopt);
  EXPECT_EQ(cookieName(8080), "lx_console_8080");
}

TEST(WebAccess, ARequestNeedsTheTokenInItsAddressOrCookie) {
  const std::string token = "feedfacefeedface";
  EXPECT_TRUE(requestHasToken("/?token=feedfacefeedface", "", "c", token));
  EXPECT_TRUE(requestHasToken("/console.js", "c=feedfacefeedface", "c", token));
  EXPECT_FALSE(requestHasToken("/", "", "c", token));
  EXPECT_FALSE(requestHasToken("/?token=feedfacefeedfac", "", "c", token));
  EXPECT_FALSE(requestHasToken("/", "other=feedfacefeedface", "c", token));
  // A wrong token in the address does not hide a right cookie, nor the reverse.
  EXPECT_TRUE(requestHasToken("/?token=wrong", "c=feedfacefeedface", "c", token));
}

TEST(WebAccess, OnlyThePagesOwnOriginMayUpgrade) {
  struct Case {
    const char* origin;
    const char* host;
    bool allowed;
  };
  // Scheme, host and port must all agree, with letter case ignored in the host. "null" is what
  // browsers send for a page without a real origin. The last case begins with the right address,
  // so a comparison of prefixes would let it through.
  const Case cases[] = {
      {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"http://LOCALHOST:8080", "localhost:8080", true},
      {"http://127.0.0.1:8081", "127.0.0.1:8080", false},  // another port is another site
      {"http://evil.example", "127.0.0.1:8080", false},
      {"https://127.0.0.1:8080", "127.0.0.1:8080", false},
      {"null", "127.0.0.1:8080", false},
      {"", "127.0.0.1:8080", false},
      {"http://127.0.0.1:8080", "", false},
      {"http://127.0.0.1:8080.evil.example", "127.0.0.1:8080", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(originAllowed(c.origin, c.host), c.allowed) << c.origin << " / " << c.host;
  }
}

class TokenFile : public ::testing::Test {
 protected:
  // The test's name is part of the file name, so tests of this fixture don't share a file.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("lx_web_token_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before the test reads it.
  void write(const std::string& text) { std::ofstream(path) << text; }
  // Removing a file that isn't there is no error, which the test without a file relies on.
  void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(TokenFile, TheFirstLineTrimmedIsTheToken) {
  write("  0123456789abcdefXYZ \nsecond line\n");
  std::string token, error;
  ASSERT_TRUE(readTokenFile(path, token, error)) << error;
  EXPECT_EQ(token, "0123456789abcdefXYZ");
}

TEST_F(TokenFile, AShortTokenIsRefusedNamingTheFile) {
  write("short\n");
  std::string token, error;
  EXPECT_FALSE(readTokenFile(path, token, error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_NE(error.find("--token-file"), std::string::npos) << error;
}

TEST_F(TokenFile, AMissingFileIsRefused) {
  std::string token, error;
  EXPECT_FALSE(readTokenFile(path, token, error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
}

}  // namespace
}  // namespace lx::tools::console::web
