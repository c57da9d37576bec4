#include <quelt/testing/test_certificates.hpp>
#include <quelt/tls/builtin_roots.hpp>
#include <quelt/tls/root_store.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelt::core {
namespace {

const std::string root_a = testing::make_test_root("Root A").pem();
const std::string root_b = testing::make_test_root("Root B").pem();
const std::string key = testing::make_test_root("Key Holder").key_pem();

TEST(BuiltinRoots, AreTheDistributionsPublicRoots) {
  // The count follows the CA package of the build machine; the public web PKI has well over 100.
  EXPECT_GT(builtin_public_roots().size(), 100u);
  auto store = build_root_store(builtin_public_roots(), {});
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->anchor_count(), builtin_public_roots().size());
}

TEST(BuildRootStore, AddsEveryCertificateOfEveryBundle) {
  struct Case {
    std::vector<std::string> bundles;
    std::size_t added;
  };
  for (const Case& c : {Case{{}, 0}, Case{{root_a}, 1}, Case{{root_a + key}, 1}, Case{{key + root_a + root_b}, 2},
                        Case{{root_a, root_a + root_b}, 3}, Case{{"intro text\n" + root_a}, 1}}) {
    auto store = build_root_store(builtin_public_roots(), c.bundles);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store->anchor_count(), builtin_public_roots().size() + c.added);
  }
}

TEST(BuildRootStore, StopsAtTheFirstBadSectionOrBundle) {
  const std::string damaged = "-----BEGIN CERTIFICATE-----\nMIIB*\n-----END CERTIFICATE-----\n";
  const std::string unfinished = "-----BEGIN CERTIFICATE-----\nMIIB\n";
  const std::string not_a_certificate = "-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n";
  struct Case {
    std::vector<std::string> bundles;
    std::string text;
  };
  for (const Case& c : {
           Case{{root_a + damaged}, "extra CA: malformed PEM certificate"},
           Case{{unfinished}, "extra CA: malformed PEM certificate"},
           Case{{not_a_certificate}, "extra CA: certificate rejected"},
           Case{{key}, "extra CA: PEM bundle held no certificate"},
           Case{{""}, "extra CA: PEM bundle held no certificate"},
           Case{{root_a, not_a_certificate + damaged}, "extra CA: certificate rejected"},
           Case{{key, damaged}, "extra CA: PEM bundle held no certificate"},
       }) {
    auto store = build_root_store(builtin_public_roots(), c.bundles);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), c.text);
  }
}

}  // namespace
}  // namespace quelt::core
