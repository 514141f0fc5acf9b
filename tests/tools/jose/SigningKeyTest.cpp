#include "tools/jose/SigningKey.h"

#include <gtest/gtest.h>

#include "tests/tools/jose/TestKeys.h"
#include "tools/jose/KeySet.h"
#include "tools/json/InputError.h"

namespace Jose {
namespace {

using Jose::Testing::kPublicNumbers;
using Jose::Testing::PrivateJwk;
using Jose::Testing::PublicJwk;
using Jose::Testing::SetOf;

// The same key, made into PEM by OpenSSL.
const char* const kPem =
    "-----BEGIN EC PRIVATE KEY-----\n"
    "MHcCAQEEII6bEJ5xkJi/mASH3x9dd+nLKWBuvtImO19XwhPfhPSyoAoGCCqGSM49\n"
    "AwEHoUQDQgAEf83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEXH8UTNG72b\n"
    "focs3+257rn0s2ldbqkLJK2KRiMohYjlrQ==\n"
    "-----END EC PRIVATE KEY-----\n";

std::string SignedBy(const SigningKey& key, const std::string& publicJwk) {
    const SignedText text = KeySet::FromText("keys.json", SetOf(publicJwk)).Verify(key.Sign("text"));
    return text.kid + " " + text.payload;
}

std::string KeyFaultOf(const std::string& text, const std::string& kid = "") {
    try {
        SigningKey::FromText("key", text, kid);
        return "";
    } catch (const Tools::InputError& error) {
        return error.what();
    }
}

TEST(SigningKeyTest, SignsWithAJwk) {
    EXPECT_EQ(SignedBy(SigningKey::FromText("key", PrivateJwk()), PublicJwk()), "reception text");
}

TEST(SigningKeyTest, SignsUnderTheIdentifierThatItIsGiven) {
    const SigningKey key = SigningKey::FromText("key", PrivateJwk(), "cleaning");
    EXPECT_EQ(key.Kid(), "cleaning");
    EXPECT_EQ(SignedBy(key, PublicJwk("cleaning")), "cleaning text");
}

TEST(SigningKeyTest, SignsWithPem) {
    EXPECT_EQ(SignedBy(SigningKey::FromText("key", kPem, "reception"), PublicJwk()), "reception text");
}

TEST(SigningKeyTest, GivesANewKeyAsJwk) {
    const SigningKey made = SigningKey::New("reception");
    EXPECT_EQ(SignedBy(SigningKey::FromText("key", made.PrivateJwk()), made.PublicJwk()), "reception text");
    EXPECT_NE(made.PublicJwk(), SigningKey::New("reception").PublicJwk());
}

TEST(SigningKeyTest, RefusesFilesThatAreNoPrivateKey) {
    EXPECT_EQ(KeyFaultOf(PublicJwk()), "key: the document must have a member \"d\"");
    EXPECT_EQ(KeyFaultOf(std::string("{") + kPublicNumbers + "," + Testing::kPrivateNumber + "}"),
              "key: the document must have a member \"kid\"");
    EXPECT_EQ(
        KeyFaultOf(std::string("{") + kPublicNumbers + R"(,"d":"QhcR8YjdnneC8sOK7x-K3Fa4SfU4H0s1Iw6ukB7W_WE"})", "a"),
        "key: d does not belong to \"x\" and \"y\"");
    EXPECT_EQ(KeyFaultOf(kPem),
              "key: is PEM without an identifier of the key, which must be 1 to 64 bytes of UTF-8 without control "
              "characters, \"+\", \"#\" and \"/\"");
    EXPECT_EQ(KeyFaultOf("-----BEGIN PRIVATE KEY-----\n", "a"),
              "key: has no private key of the curve P-256 without a password");
    EXPECT_EQ(KeyFaultOf("-----BEGIN EC PRIVATE KEY-----\n"
                         "MIGkAgEBBDCkCj7XuJ8Z8bKQ+h210CeHou+tIM2phK5jDZJ0PeaWAvdfij1ZsUz0\n"
                         "A2nrpoo4K6SgBwYFK4EEACKhZANiAAQsiubrv+7e4Zta5mhrMZjLs1UW6HLSXwyq\n"
                         "CdD0qJsLV/xJ3Gq9+RQ84ZQxCpdelVyV9ewAgNAuGVP2caa6UkGuWDMYwryjKm5B\n"
                         "eXhiASKklZ92rPyFw4w5QDZYptMoR4w=\n"
                         "-----END EC PRIVATE KEY-----\n",
                         "a"),
              "key: has no private key of the curve P-256 without a password");
}

}  // namespace
}  // namespace Jose
