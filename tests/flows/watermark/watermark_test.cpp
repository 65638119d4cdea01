/*
 * Covers the watermark's local files and its commands. save_watermark and read_design are tested
 * on their checks, their order and their exact output, and on lenient reading. set_watermark,
 * get_watermark and watermark_stamp are tested against a development cloud process, with a session
 * injected by the test. Stamps are PNGs made in memory with libpng, and each test uses its own
 * temporary directory as the data directory. A marker file tells an empty account that was cleared
 * elsewhere apart from one that has never matched this computer. The base64 padded decoder gets
 * its own test.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/app.h"
#include "platform/fake/fake_platform.h"
#include "support/base64.h"
#include "support/devcloud_process.h"
#include "watermark/design.h"
#include "watermark/watermark_commands.h"

namespace ruvo {
namespace {

namespace fs = std::filesystem;

// A PNG written with libpng: every one of `height` rows is `row`.
StampBytes write_png(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type,
                     const std::vector<png_byte>& row) {
    StampBytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The captureless lambda becomes libpng's write callback and appends every chunk to out
    // through the io pointer. No flush callback is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<StampBytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The same row buffer is written for each row, so it must hold one full row in the chosen bit
    // depth and colour type.
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A 2x1 RGBA PNG.
StampBytes tiny_png() { return write_png(2, 1, 8, PNG_COLOR_TYPE_RGBA, {255, 0, 0, 255, 0, 0, 255, 128}); }

// A one-colour 1-bit grey PNG of any size: a few kilobytes even at 4096 x 4096.
StampBytes plain_png(std::uint32_t width, std::uint32_t height) {
    // At one bit per pixel, a row takes (width + 7) / 8 bytes, so 4097 pixels need 513 bytes.
    // Identical white rows compress to almost nothing.
    return write_png(width, height, 1, PNG_COLOR_TYPE_GRAY, std::vector<png_byte>((width + 7) / 8, 0xFF));
}

const std::string kLogoTooLarge = "The logo is too large: at most 4096 × 4096 pixels.";

struct SideCase {
    std::uint32_t width, height;
    bool kept;
};
// The limit includes 4096 and applies to each side alone. The kept case comes first, so later
// refusals can be checked against its saved text.
const SideCase kStampSides[] = {{4096, 4096, true}, {4097, 1, false}, {1, 4097, false}, {4097, 4097, false}};

std::string side_name(const SideCase& c) { return std::to_string(c.width) + "x" + std::to_string(c.height); }

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The path is unique to this process and test, and any leftover from an earlier run is removed.
// The directory itself is not created: save_watermark creates it, and tests that write files
// themselves create it first.
class TempDir {
public:
    TempDir() {
        path = fs::temp_directory_path() /
               ("ruvo-wm-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Each case breaks more than one rule, so the message shows which check runs first: text length,
// then logo size, then logo type, then stamp size.
TEST(WatermarkFiles, ChecksRunInOrderAndLeaveTheFilesAlone) {
    TempDir dir;
    ASSERT_TRUE(save_watermark(dir.path, Design{"before", std::nullopt}, tiny_png()));
    const std::string json_before = text_of(dir.path / WATERMARK_JSON);
    const std::string png_before = text_of(dir.path / WATERMARK_PNG);

    std::string long_text(81, 'a');
    // This logo is both over MAX_LOGO_URL and not PNG or JPEG, so the size message proves that
    // size is checked before type.
    std::string big_logo = "data:image/gif;" + std::string(MAX_LOGO_URL, 'x');
    struct Case {
        Design design;
        std::optional<StampBytes> stamp;
        std::string expected;
    };
    const Case cases[] = {
        {{long_text, big_logo}, std::nullopt, "The watermark text can be at most 80 characters."},
        {{"ok", big_logo}, std::nullopt, "That logo file is too large. Please use one under 2 MB."},
        {{"ok", "data:image/jpg;base64,AAAA"}, std::nullopt, "The logo must be a PNG or JPEG picture."},
        {{"ok", "DATA:image/png;base64,AAAA"}, std::nullopt, "The logo must be a PNG or JPEG picture."},
        {{"ok", "data:image/png"}, std::nullopt, "The logo must be a PNG or JPEG picture."},
        {{"ok", std::nullopt}, StampBytes(MAX_STAMP_BYTES + 1, 0), "The watermark is too large."},
    };
    for (const auto& c : cases) {
        auto s = save_watermark(dir.path, c.design, c.stamp);
        ASSERT_FALSE(s) << c.expected;
        EXPECT_EQ(s.error(), c.expected);
    }
    // An empty stamp is still refused, just not by a dedicated emptiness check.
    auto empty_stamp = save_watermark(dir.path, Design{"ok", std::nullopt}, StampBytes{});
    ASSERT_FALSE(empty_stamp);
    EXPECT_NE(empty_stamp.error(), "The watermark is empty.") << "an empty stamp fails in the decoder";

    // No refused save may touch the earlier design or stamp.
    EXPECT_EQ(text_of(dir.path / WATERMARK_JSON), json_before);
    EXPECT_EQ(text_of(dir.path / WATERMARK_PNG), png_before);
}

// Text length counts characters, not bytes: 80 two-byte letters are 160 bytes and pass.
// "data:image/png;" is 15 characters, so the exact logo is exactly MAX_LOGO_URL long and passes
// too. One more character of text fails.
TEST(WatermarkFiles, LimitsCountCharactersAndAcceptTheirExactSize) {
    TempDir dir;
    std::string two_byte_letters;
    for (int i = 0; i < 80; ++i) two_byte_letters += "\xc3\xa9";  // é
    EXPECT_TRUE(save_watermark(dir.path, Design{two_byte_letters, std::nullopt}, std::nullopt));
    std::string exact_logo = "data:image/png;" + std::string(MAX_LOGO_URL - 15, 'x');
    EXPECT_TRUE(save_watermark(dir.path, Design{"", exact_logo}, std::nullopt));
    EXPECT_TRUE(save_watermark(dir.path, Design{"", std::string("data:image/jpeg;")}, std::nullopt));
    EXPECT_FALSE(save_watermark(dir.path, Design{two_byte_letters + "x", std::nullopt}, std::nullopt));
}

// The JSON has no spaces. Quotes and the newline are escaped, while the slash and the UTF-8 letter
// are written as they are, and the stamp is written byte for byte.
TEST(WatermarkFiles, DesignIsWrittenCompactAndStampExactly) {
    TempDir dir;
    StampBytes stamp = tiny_png();
    ASSERT_TRUE(save_watermark(dir.path, Design{"Caf\xc3\xa9 \"A/B\"\n", "data:image/png;base64,AA=="}, stamp));
    EXPECT_EQ(text_of(dir.path / WATERMARK_JSON),
              "{\"text\":\"Caf\xc3\xa9 \\\"A/B\\\"\\n\",\"logo\":\"data:image/png;base64,AA==\"}");
    EXPECT_EQ(text_of(dir.path / WATERMARK_PNG), std::string(stamp.begin(), stamp.end()));
    EXPECT_EQ(read_design(dir.path), (Design{"Caf\xc3\xa9 \"A/B\"\n", "data:image/png;base64,AA=="}));

    // Without a stamp the old picture goes; the design stays as an empty one.
    ASSERT_TRUE(save_watermark(dir.path, Design{}, std::nullopt));
    EXPECT_FALSE(fs::exists(dir.path / WATERMARK_PNG));
    EXPECT_EQ(text_of(dir.path / WATERMARK_JSON), "{\"text\":\"\",\"logo\":null}");
}

// Unknown keys are skipped even when nested, and an array is read as [text, logo]. A third
// element, a duplicate key, a null or wrongly typed value, trailing text or invalid JSON each give
// the empty design instead of a partial one.
TEST(WatermarkFiles, ReadingIsLenientOnlyWhereItMayBe) {
    TempDir dir;
    fs::create_directories(dir.path);
    struct Case {
        const char* file;
        Design expected;
    };
    const Case cases[] = {
        {R"({"logo": null})", {}},
        {R"( {"text": "hi", "other": [1, {"x": 2}]} )", {"hi", std::nullopt}},
        {R"(["hi", "data:image/png;x"])", {"hi", "data:image/png;x"}},
        {R"(["hi"])", {"hi", std::nullopt}},
        {R"(["hi", null, 3])", {}},
        {R"({"text": "a", "text": "b"})", {}},
        {R"({"text": null})", {}},
        {R"({"text": "a"} x)", {}},
        {R"({"text": "a", "logo": 5})", {}},
        {"not json", {}},
    };
    for (const auto& c : cases) {
        std::ofstream(dir.path / WATERMARK_JSON, std::ios::trunc) << c.file;
        EXPECT_EQ(read_design(dir.path), c.expected) << c.file;
    }
    fs::remove(dir.path / WATERMARK_JSON);
    EXPECT_EQ(read_design(dir.path), Design{});
}

// Whatever stands in the way of reading watermark.json, the design is empty.
TEST(WatermarkFiles, AnUnreadableDesignIsTheEmptyDesign) {
    TempDir dir;
    const fs::path json = dir.path / WATERMARK_JSON;
    struct Case {
        const char* name;
        std::function<void()> make;
        bool needs_non_root;
    };
    const Case cases[] = {
        {"a directory", [&] { fs::create_directories(json / "inside"); }, false},
        {"a symlink loop", [&] { fs::create_symlink(json, json); }, false},
        {"no permission",
         [&] {
             std::ofstream(json) << R"({"text": "secret"})";
             fs::permissions(json, fs::perms::none);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needs_non_root && ::geteuid() == 0) continue;  // root reads it anyway
        // Each case starts in a fresh directory, because the previous case leaves behind a
        // directory, a symlink loop or an unreadable file.
        fs::remove_all(dir.path);
        fs::create_directories(dir.path);
        c.make();
        EXPECT_EQ(read_design(dir.path), Design{}) << c.name;
    }
}

// The commands against the development cloud, with a session made by the test.
class WatermarkSync : public ::testing::Test {
protected:
    // Members are built in declaration order, so fake exists before app uses its platform. The
    // constructor body can use dir because every member has already been built when it runs.
    WatermarkSync() : app(fake.platform(), Settings{}) {
        app.settings.api_base_url = cloud.base_url();
        app.state = std::make_unique<AppState>(Store{});
        fake.shell.set_data_dir(dir.path);
    }

    // The session is injected with an expiry one hour ahead, and the same token is kept for the
    // test's own calls to the cloud.
    void sign_in(const std::string& email) {
        auto tokens = cloud.session(email);
        app.state->session.with([&](std::optional<Session>& s) {
            s = Session{tokens["access_token"].get<std::string>(), email,
                        std::chrono::steady_clock::now() + std::chrono::hours(1)};
        });
        token = tokens["access_token"].get<std::string>();
    }

    // Reads what the account holds directly from the cloud, apart from the app.
    Watermark account() {
        auto w = fetch_watermark(cloud.base_url(), token);
        EXPECT_TRUE(w.ok());
        return w ? w.value() : Watermark{};
    }

    // Counts the requests in the development cloud's log whose dump mentions /watermark.
    size_t watermark_requests() {
        size_t n = 0;
        for (const auto& r : cloud.call("/__devcloud/requests"))
            n += r.dump().find("/watermark") != std::string::npos;
        return n;
    }

    test::DevcloudProcess cloud;
    platform::FakePlatform fake;
    App app;
    TempDir dir;
    std::string token;
};

TEST_F(WatermarkSync, SignedOutStaysLocal) {
    // Signed out, the text is trimmed and saved locally, no request is made, and no marker is
    // written.
    ASSERT_TRUE(set_watermark(app, "  Mine  ", std::nullopt, std::nullopt));
    EXPECT_EQ(read_design(dir.path).text, "Mine");
    auto got = get_watermark(app);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "{\"text\":\"Mine\",\"logo\":null}");
    EXPECT_EQ(watermark_requests(), 0u);
    EXPECT_FALSE(fs::exists(dir.path / WATERMARK_MATCHED));
    auto stamp = watermark_stamp(app);
    ASSERT_FALSE(stamp);
    EXPECT_EQ(stamp.error(), "No watermark has been set up yet.");
}

// The trailing space is trimmed, so 81 characters become an allowed 80. The stamp reaches the
// account as the same padded base64 string, and watermark_stamp decodes it back to the PNG.
TEST_F(WatermarkSync, SavingUploadsTheTrimmedTextAndTheStampAsReceived) {
    sign_in("a@devcloud.test");
    std::string stamp = base64::encode(tiny_png(), base64::Alphabet::Standard, true);
    std::string eighty_and_space = std::string(80, 'w') + " ";
    ASSERT_TRUE(set_watermark(app, eighty_and_space, std::nullopt, stamp));
    EXPECT_EQ(account(), (Watermark{std::string(80, 'w'), std::nullopt, stamp}));
    EXPECT_TRUE(fs::exists(dir.path / WATERMARK_MATCHED));
    auto bytes = watermark_stamp(app);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, tiny_png());
}

// A refusal still leaves the local save in place. A 403 asks the user to sign in again, while
// other statuses keep the prefix and include the code.
TEST_F(WatermarkSync, RefusedUploadKeepsTheLocalSave) {
    sign_in("b@devcloud.test");
    cloud.fail({{"method", "PUT"}, {"path", "/watermark"}, {"status", 403}, {"times", 1}});
    auto s = set_watermark(app, "Local", std::nullopt, std::nullopt);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Saved on this computer, but not with your account: please sign in again.");
    EXPECT_EQ(read_design(dir.path).text, "Local");

    cloud.fail({{"method", "PUT"}, {"path", "/watermark"}, {"status", 500}, {"times", 1}});
    s = set_watermark(app, "Again", std::nullopt, std::nullopt);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().rfind("Saved on this computer, but not with your account: ", 0), 0u) << s.error();
    EXPECT_NE(s.error().find("500"), std::string::npos) << s.error();
}

// When the account holds a watermark, it replaces the local one, stamp included. Because the
// account has no stamp, the local PNG is removed.
TEST_F(WatermarkSync, TheAccountWinsThenAClearElsewhereClearsHere) {
    sign_in("c@devcloud.test");
    ASSERT_TRUE(save_watermark(dir.path, Design{"local only", std::nullopt}, tiny_png()));
    ASSERT_TRUE(upload_watermark(cloud.base_url(), token, Watermark{"from account", std::nullopt, std::nullopt}));

    auto got = get_watermark(app);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "{\"text\":\"from account\",\"logo\":null}");
    EXPECT_FALSE(fs::exists(dir.path / WATERMARK_PNG)) << "the account had no stamp";
    EXPECT_TRUE(fs::exists(dir.path / WATERMARK_MATCHED));

    // Cleared on another computer: the marker says so, and this one follows.
    ASSERT_TRUE(upload_watermark(cloud.base_url(), token, Watermark{}));
    got = get_watermark(app);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "{\"text\":\"\",\"logo\":null}");
}

// With no marker yet, an empty account receives the local design and stamp once, and the marker
// records that the two now match.
TEST_F(WatermarkSync, AnEmptyAccountIsOfferedTheLocalWatermarkOnce) {
    sign_in("d@devcloud.test");
    ASSERT_TRUE(save_watermark(dir.path, Design{"offered", std::nullopt}, tiny_png()));
    ASSERT_TRUE(get_watermark(app));
    EXPECT_EQ(account(),
              (Watermark{"offered", std::nullopt, base64::encode(tiny_png(), base64::Alphabet::Standard, true)}));
    EXPECT_TRUE(fs::exists(dir.path / WATERMARK_MATCHED));
}

// An account text of 81 characters cannot be stored locally, so the local design stays and no
// marker claims a match.
TEST_F(WatermarkSync, AnUnstorableAccountWatermarkWritesNoMarker) {
    sign_in("e@devcloud.test");
    ASSERT_TRUE(save_watermark(dir.path, Design{"kept", std::nullopt}, std::nullopt));
    ASSERT_TRUE(upload_watermark(cloud.base_url(), token, Watermark{std::string(81, 'x'), std::nullopt, std::nullopt}));
    auto got = get_watermark(app);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "{\"text\":\"kept\",\"logo\":null}");
    EXPECT_FALSE(fs::exists(dir.path / WATERMARK_MATCHED));
}

TEST_F(WatermarkSync, UnreadableFilesCountAsNone) {
    // A directory in place of each file: the commands answer as if there were none.
    fs::create_directories(dir.path / WATERMARK_JSON / "inside");
    fs::create_directories(dir.path / WATERMARK_PNG / "inside");
    auto got = get_watermark(app);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, "{\"text\":\"\",\"logo\":null}");
    auto stamp = watermark_stamp(app);
    ASSERT_FALSE(stamp);
    EXPECT_EQ(stamp.error(), "No watermark has been set up yet.");

    // Offered to an empty account, a design with an unreadable stamp goes
    // without one.
    fs::remove_all(dir.path / WATERMARK_JSON);
    // A save without a stamp removes the old PNG, but a directory that still holds an entry stays
    // where it is.
    ASSERT_TRUE(save_watermark(dir.path, Design{"offered", std::nullopt}, std::nullopt));
    ASSERT_TRUE(fs::is_directory(dir.path / WATERMARK_PNG)) << "a full directory is not deleted";
    sign_in("f@devcloud.test");
    got = get_watermark(app);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(account(), (Watermark{"offered", std::nullopt, std::nullopt}));
    EXPECT_TRUE(fs::exists(dir.path / WATERMARK_MATCHED));
}

// A stamp is at most 4096 pixels each way: larger is refused from the panel,
// and from the account it is left out as if there were none, while the
// account's text still arrives.
TEST_F(WatermarkSync, StampsBeyond4096PixelsAreRefusedFromThePanel) {
    ASSERT_TRUE(set_watermark(app, "before", std::nullopt, base64::encode(tiny_png(), base64::Alphabet::Standard, true)));
    for (const auto& c : kStampSides) {
        const StampBytes stamp = plain_png(c.width, c.height);
        auto s = set_watermark(app, side_name(c), std::nullopt, base64::encode(stamp, base64::Alphabet::Standard, true));
        if (c.kept) {
            ASSERT_TRUE(s) << side_name(c) << ": " << s.error();
            EXPECT_EQ(text_of(dir.path / WATERMARK_PNG), std::string(stamp.begin(), stamp.end())) << side_name(c);
            EXPECT_EQ(read_design(dir.path).text, side_name(c));
        } else {
            ASSERT_FALSE(s) << side_name(c);
            EXPECT_EQ(s.error(), kLogoTooLarge) << side_name(c);
            EXPECT_EQ(read_design(dir.path).text, "4096x4096") << side_name(c) << ": nothing changed";
        }
    }
}

// Removing the directory each round also clears the previous round's marker. An oversized stamp
// from the account is dropped, while its text is saved and the marker is written.
TEST_F(WatermarkSync, StampsBeyond4096PixelsFromTheAccountAreLeftOut) {
    sign_in("g@devcloud.test");
    for (const auto& c : kStampSides) {
        fs::remove_all(dir.path);
        const StampBytes stamp = plain_png(c.width, c.height);
        ASSERT_TRUE(upload_watermark(cloud.base_url(), token,
                                     Watermark{side_name(c), std::nullopt,
                                               base64::encode(stamp, base64::Alphabet::Standard, true)}));
        auto got = get_watermark(app);
        ASSERT_TRUE(got) << side_name(c) << ": " << got.error();
        EXPECT_EQ(*got, "{\"text\":\"" + side_name(c) + "\",\"logo\":null}");
        EXPECT_TRUE(fs::exists(dir.path / WATERMARK_MATCHED)) << side_name(c);
        auto kept = watermark_stamp(app);
        if (c.kept) {
            ASSERT_TRUE(kept) << side_name(c) << ": " << kept.error();
            EXPECT_EQ(*kept, stamp) << side_name(c);
        } else {
            ASSERT_FALSE(kept) << side_name(c);
            EXPECT_EQ(kept.error(), "No watermark has been set up yet.") << side_name(c);
        }
    }
}

TEST(WatermarkStamp, BadBase64IsRefusedBeforeAnythingElse) {
    // Each string breaks the padded form in its own way, for example a length that is not a
    // multiple of four, misplaced padding, a space or a trailing newline.
    for (const char* bad : {"AAA", "A===", "AB=A", "AB C", "AB==\n", "AR=="}) {
        EXPECT_FALSE(base64::decode_padded(bad, base64::Alphabet::Standard).has_value()) << bad;
    }
    // An empty input decodes to an empty string and is not an error.
    EXPECT_EQ(base64::decode_padded("", base64::Alphabet::Standard), std::string());
    EXPECT_EQ(base64::decode_padded("QQ==", base64::Alphabet::Standard), std::string("A"));
}

}  // namespace
}  // namespace ruvo
