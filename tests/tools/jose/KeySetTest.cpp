#include "tools/jose/KeySet.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/tools/jose/TestKeys.h"
#include "tools/jose/Compact.h"
#include "tools/json/InputError.h"

// Signed texts are made by another implementation.

namespace Jose {
namespace {

using Jose::Testing::kPublicNumbers;
using Jose::Testing::PrivateJwk;
using Jose::Testing::PublicJwk;
using Jose::Testing::SetOf;

const char* const kSigned =
    "eyJhbGciOiJFUzI1NiIsImtpZCI6InJlY2VwdGlvbiJ9.eyJvcGVyYXRpb24iOiJvcGVuIn0.Lrr0n-lpSw3cQiU71ETWXx4RQ36"
    "mimYVdK3eFmHQfDUQVxLHwZTxJOe9h3AkcXh3b0dGAQdzxDUQaN6JQftVXA";

KeySet Keys() {
    return KeySet::FromText("keys.json", SetOf(PublicJwk()));
}

// The fault of a signed text; empty if it is accepted.
std::string FaultOf(const std::string& compact) {
    try {
        Keys().Verify(compact);
        return "";
    } catch (const SignatureFault& fault) {
        return fault.what();
    }
}

// The fault of a set of keys; empty if it can be used.
std::string SetFaultOf(const std::string& text) {
    try {
        KeySet::FromText("keys.json", text);
        return "";
    } catch (const Tools::InputError& error) {
        return error.what();
    }
}

TEST(KeySetTest, GivesTheKeyAndThePayloadOfASignedText) {
    const SignedText text = Keys().Verify(kSigned);
    EXPECT_EQ(text.kid, "reception");
    EXPECT_EQ(text.payload, R"({"operation":"open"})");
}

TEST(KeySetTest, AcceptsAType) {
    EXPECT_EQ(
        FaultOf("eyJhbGciOiJFUzI1NiIsImtpZCI6InJlY2VwdGlvbiIsInR5cCI6IkpXVCJ9.eyJvcGVyYXRpb24iOiJvcGVuIn0.QDqtZDf9nYN"
                "8hYNjiTQFaUvFyHZLT0UC-DpS9c9MtuI9IeyKSd0VsZrXh9O800-c-cVZCOe38910z7YOwE1myg"),
        "");
}

TEST(KeySetTest, AcceptsAnEmptyPayload) {
    EXPECT_EQ(
        Keys()
            .Verify(
                "eyJhbGciOiJFUzI1NiIsImtpZCI6InJlY2VwdGlvbiJ9..7kTr2Oqbb4J4LdFzoizx_Su6PDy75Tdplt_hs1ZX3Q5iLoeCYDBA4J"
                "hkXm2dCxpV1JPIt1ywsw51wNLnM4tWzw")
            .payload,
        "");
}

struct Refused {
    const char* what;
    std::string compact;
    const char* fault;
};

void PrintTo(const Refused& refused, std::ostream* stream) {
    *stream << refused.what;
}

class KeySetRefusesTest : public testing::TestWithParam<Refused> {};

TEST_P(KeySetRefusesTest, TextsThatAreNotSignedSo) {
    EXPECT_EQ(FaultOf(GetParam().compact), GetParam().fault) << GetParam().what;
}

const Refused kRefused[] = {
    {"a header that brings a key",
     "eyJhbGciOiJFUzI1NiIsImtpZCI6InJlY2VwdGlvbiIsImp3ayI6eyJjcnYiOiJQLTI1NiIsImt0eSI6IkVDIiwieCI6ImY4M09K"
     "M0QyeEYxQmc4dnViOXRMZTFnSE16Vjc2ZThUdXM5dVBIdlJWRVUiLCJ5IjoieF9GRXpSdTltMzZITE5fdHVlNjU5TE5wWFc2cEN5"
     "U3Rpa1lqS0lXSTVhMCJ9fQ.eyJvcGVyYXRpb24iOiJvcGVuIn0.tpd1wns34pWPsPRqhm3v6IV53m9A9W8mV9Ihrzmfn9wh7nbGV"
     "BXQpmE7POt7dDR9GN5yZbsIV6mD_kJOHzl0Yg",
     "its header must not have \"jwk\""},
    {"a required extension",
     "eyJhbGciOiJFUzI1NiIsImtpZCI6InJlY2VwdGlvbiIsImNyaXQiOlsiZXhwIl0sImV4cCI6MX0.eyJvcGVyYXRpb24iOiJvcGVu"
     "In0.99mz1d_0Wnk_Wm5gT6UlL7adSlWXfx8Z9AOLjLfoDZfvO3gWNMf0Bl94fxOU_6tnkaVkaCOmD-d9ChwAgNTy2w",
     "its header must not have \"crit\""},
    {"two identifiers",
     "eyJhbGciOiJFUzI1NiIsImtpZCI6ImNsZWFuaW5nIiwia2lkIjoicmVjZXB0aW9uIn0.eyJvcGVyYXRpb24iOiJvcGVuIn0.wYZe"
     "6cimaSgSpDC59v_vO5sznPNwB4ZJt_J2OMQnw-X1lnUQj3Yc2c87HEfDv3mM8D0avSec3-xUwsc6Ur44AQ",
     "its header has \"kid\" twice"},
    {"no algorithm",
     "eyJhbGciOiJub25lIiwia2lkIjoicmVjZXB0aW9uIn0.eyJvcGVyYXRpb24iOiJvcGVuIn0.q1fxWVQl5ntJpRNoS3jHp4m6fUMn"
     "aLzzdAdggVsiznUqb_dJFxTyx7-ifOgRnTQV6Q49Xkx5_brgBGDorl3nZQ",
     "\"alg\" of its header must be ES256"},
    {"no algorithm named",
     "eyJraWQiOiJyZWNlcHRpb24ifQ.eyJvcGVyYXRpb24iOiJvcGVuIn0.WY0XmtUbwpifLTecupqKA1nBfN7B96VheCTkVLal0Yct1"
     "EWmMfYZ5e4fQ9ZIYLxtbuHHyIZt-LdXlAGIpCjU4A",
     "\"alg\" of its header must be ES256"},
    {"another algorithm of signatures",
     "eyJhbGciOiJFUzM4NCIsImtpZCI6InJlY2VwdGlvbiJ9.eyJvcGVyYXRpb24iOiJvcGVuIn0.Z1VOzJ_Ne4jiNVuZ09Fa7WZX6gx"
     "E9LAUuRVWbX3kVOiwf5PMQGr0zJjExeLO85JwVE4hef-wtRPw_e3lCKAhVw",
     "\"alg\" of its header must be ES256"},
    {"a shared secret",
     "eyJhbGciOiJIUzI1NiIsImtpZCI6InJlY2VwdGlvbiJ9.eyJvcGVyYXRpb24iOiJvcGVuIn0.SbMFJspcoIxBLbcoh0cGgw5oz8-"
     "BnnJ8YY7mhKBl__Nndnb7HfQpblC8XofkJVuF05LFftRt701Ws12uyrphDQ",
     "\"alg\" of its header must be ES256"},
    {"another spelling",
     "eyJhbGciOiJlczI1NiIsImtpZCI6InJlY2VwdGlvbiJ9.eyJvcGVyYXRpb24iOiJvcGVuIn0.7Otq7i6sihtClsisigJfqVq2dV4"
     "iGsv3GJUQMB1a4ZQzI_IyJBmrhAG2GTqDBwaDFyKGWueXlhWYTABqKrM54w",
     "\"alg\" of its header must be ES256"},
    {"no identifier",
     "eyJhbGciOiJFUzI1NiJ9.eyJvcGVyYXRpb24iOiJvcGVuIn0.qoWRdKOAsPz2kJTtIbUBZQIpnj5bnRCuhFoeJDWL3Qo73xGFJyU"
     "WAa6NlHo-tbbJ2eRmKpjQ0iyQ6uxem0wd-w",
     "its header must name the key in \"kid\""},
    {"an identifier that is a number",
     "eyJhbGciOiJFUzI1NiIsImtpZCI6MX0.eyJvcGVyYXRpb24iOiJvcGVuIn0.V70ndKU8n3vQkrGeQ9qqZNduBaSYajnckjVeY1yN"
     "FcETV8_F60G38h6XVjeFeIYndpapbcW1mbyQ1ovxDedSlA",
     "\"kid\" of its header must be a string"},
    {"a header that is an array",
     "WyJFUzI1NiJd.eyJvcGVyYXRpb24iOiJvcGVuIn0.lRoNf4ACDg6UWdG80mDry2JTDPkCk41ppO5v96tpneIY8e_zJRabrw3Db9J"
     "Uw3Xt_LcmfYS6rGVhWKg_Zstetw",
     "its header is not a JSON object"},
    {"an unknown key",
     "eyJhbGciOiJFUzI1NiIsImtpZCI6ImNsZWFuaW5nIn0.eyJvcGVyYXRpb24iOiJvcGVuIn0.pSqKk8vwcC_DZ7KHjWhOtVua9NHC"
     "DEqs4lmhYPLYbzqTmNf7H12CcKsYo3G1nn09AeUnFjkypu6yuFwahzjjrQ",
     "no key \"cleaning\" is known"},
    {"the key of somebody else",
     "eyJhbGciOiJFUzI1NiIsImtpZCI6InJlY2VwdGlvbiJ9.eyJvcGVyYXRpb24iOiJvcGVuIn0.A-2cZjxU6ZuV73HiIvZwthznn-U"
     "rmES77k5kiGdRWw4OzND5k6SMBPPAiF0Y4TB1n-1JLpMNzO-aR4NNuQwsgg",
     "its signature is wrong"},
    {"an empty text", "", "it is not a JWS in compact serialization"},
    {"a command that is not signed", R"({"operation":"open"})", "it is not a JWS in compact serialization"},
    {"four parts", std::string(kSigned) + ".AA", "it is not a JWS in compact serialization"},
    {"padding", std::string(kSigned) + "==", "it is not base64url without padding"},
    {"bits behind the last byte", std::string(kSigned, 158) + "B", "it is not base64url without padding"},
    {"a short signature", std::string(kSigned, 157), "its signature does not have 64 bytes"},
    {"no signature", std::string(kSigned, 73), "its signature does not have 64 bytes"},
    {"a text that is too long", std::string(16385, 'A'), "it is longer than 16384 bytes"},
};

INSTANTIATE_TEST_SUITE_P(Texts, KeySetRefusesTest, testing::ValuesIn(kRefused));

TEST(KeySetTest, RefusesEachChangedByte) {
    const std::string compact = kSigned;
    for (std::size_t place = 0; place < compact.size(); ++place) {
        std::string changed = compact;
        changed[place] = changed[place] == 'A' ? 'B' : 'A';
        EXPECT_NE(FaultOf(changed), "") << place;
    }
}

TEST(KeySetTest, RefusesKeysThatCannotBeUsed) {
    EXPECT_EQ(SetFaultOf(SetOf(PublicJwk() + "," + PublicJwk("cleaning"))), "");
    EXPECT_EQ(SetFaultOf(SetOf(PrivateJwk())), "keys.json: keys[0] is a private key; only public keys belong here");
    EXPECT_EQ(SetFaultOf(SetOf(PublicJwk() + "," + PublicJwk())),
              "keys.json: keys[1].kid is \"reception\", as that of another key");
    EXPECT_EQ(SetFaultOf(SetOf(std::string("{") + kPublicNumbers + "}")),
              "keys.json: keys[0] must have a member \"kid\"");
    EXPECT_EQ(SetFaultOf(SetOf("")), "keys.json: the document must have a key in \"keys\"");
    EXPECT_EQ(SetFaultOf("{}"), "keys.json: the document must have a member \"keys\"");
    EXPECT_EQ(SetFaultOf(SetOf(R"({"kty":"EC","crv":"P-384","kid":"a"})")), "keys.json: keys[0].crv must be \"P-256\"");
    EXPECT_EQ(SetFaultOf(SetOf(R"({"kty":"oct","k":"AAAA","kid":"a"})")), "keys.json: keys[0].kty must be \"EC\"");
    EXPECT_EQ(SetFaultOf(SetOf(R"({"kty":"EC","crv":"P-256","use":"enc"})")), "keys.json: keys[0].use must be \"sig\"");
    EXPECT_EQ(SetFaultOf(SetOf(R"({"kty":"EC","crv":"P-256","kid":"a"})")),
              "keys.json: keys[0] must have a member \"x\"");
    EXPECT_EQ(SetFaultOf(SetOf(R"({"kty":"EC","crv":"P-256","x":"AAAA","y":"AAAA","kid":"a"})")),
              "keys.json: keys[0].x must be 32 bytes in base64url");
}

TEST(KeySetTest, RefusesAPointThatIsNotOnTheCurve) {
    const std::string x = R"("x":"f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU")";
    EXPECT_EQ(SetFaultOf(SetOf(R"({"kty":"EC","crv":"P-256","kid":"a",)" + x + R"(,"y":)" +
                               R"("x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a4"})")),
              "keys.json: keys[0] is not a key of the curve P-256");
}

TEST(KeySetTest, RefusesNamesThatNoClientHas) {
    const std::string fault =
        R"(keys.json: keys[0].kid must be 1 to 64 bytes of UTF-8 without control characters, "+", "#" and "/")";
    for (const char* const kid : {"", "a/b", "+", "#", "a\\u0000b", "\xFF"}) {
        EXPECT_EQ(SetFaultOf(SetOf(PublicJwk(kid))), fault) << kid;
    }
    EXPECT_EQ(SetFaultOf(SetOf(PublicJwk(std::string(65, 'a')))), fault);
    EXPECT_EQ(SetFaultOf(SetOf(PublicJwk(std::string(64, 'a')))), "");
}

// RFC 7515, appendix A.3.
TEST(VerificationKeyTest, AcceptsTheExampleOfTheStandard) {
    const std::string compact =
        "eyJhbGciOiJFUzI1NiJ9"
        ".eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVlfQ"
        ".DtEhU3ljbEg8L38VWAfUAqOyKAM6-Xx-F4GawxaepmXFCgfTjDxw5djxLa8ISlSApmWQxfKTUJqPP3-Kg6NU1Q";
    Tools::ReadJson("key.json", PublicJwk(), [&](const Tools::JsonNode& jwk) {
        EXPECT_EQ(VerificationKey(jwk).PayloadOf(compact),
                  "{\"iss\":\"joe\",\r\n \"exp\":1300819380,\r\n \"http://example.com/is_root\":true}");
    });
}

}  // namespace
}  // namespace Jose
