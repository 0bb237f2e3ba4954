#include <gtest/gtest.h>

#include "webshell/semver.hpp"
#include "webshell/url.hpp"

namespace webshell {
namespace {

TEST(SemVer, ParsesTheFullGrammar) {
  auto v = SemVer::parse("0.1.0");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 1u);
  EXPECT_EQ(v->patch, 0u);
  EXPECT_TRUE(v->preRelease.empty());
  EXPECT_TRUE(v->buildMetadata.empty());
  EXPECT_EQ(v->shortString(), "0.1.0");

  auto full = SemVer::parse("10.20.30-rc.1+build.007");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->preRelease, "rc.1");
  EXPECT_EQ(full->buildMetadata, "build.007");
  EXPECT_EQ(full->toString(), "10.20.30-rc.1+build.007");
  EXPECT_EQ(full->shortString(), "10.20.30");
}

TEST(SemVer, RejectsMalformedVersions) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "a.b.c", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b",
        "1.2.3-a b", " 1.2.3", "1.2.3 ", "-1.2.3", "99999999999999999999.0.0", "1.2.3-ü"}) {
    EXPECT_FALSE(SemVer::parse(text).ok()) << '"' << text << '"';
  }
}

TEST(Url, ParsesComponentsAndNormalisesSchemeAndHost) {
  auto u = Url::parse("HTTP://User:pw@LocalHost:3000/a/B?q=1#Frag");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->scheme, "http");
  EXPECT_EQ(u->userinfo, "User:pw");
  EXPECT_EQ(u->host, "localhost");
  EXPECT_EQ(u->port, 3000);
  EXPECT_EQ(u->path, "/a/B");
  EXPECT_EQ(u->query, "q=1");
  EXPECT_EQ(u->fragment, "Frag");
  EXPECT_EQ(u->origin(), "http://localhost:3000");

  auto dev = Url::parse("http://localhost:3000/");
  ASSERT_TRUE(dev.ok());
  EXPECT_EQ(dev->toString(), "http://localhost:3000/");
  EXPECT_EQ(Url::parse("http://localhost:3000")->toString(), "http://localhost:3000/");
  EXPECT_EQ(Url::parse("mailto:someone")->path, "someone");
  EXPECT_EQ(Url::parse("http://[::1]:8555/x")->host, "[::1]");
  EXPECT_EQ(Url::parse("http://[::1]:8555/x")->port, 8555);
}

TEST(Url, RejectsMalformedAddresses) {
  for (const char* text : {"", "http://localhost:3000x/", "/relative", "index.html", "1http://x", "http://",
                           "http://:80/", "http://host:99999/", "http://host:-1/", "http://ho st/", "http://host/a b",
                           "http://host\n/", ":", "http://[::1/", "ht@tp://x"}) {
    EXPECT_FALSE(Url::parse(text).ok()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace webshell
