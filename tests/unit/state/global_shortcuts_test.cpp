/*
 * Tests the four capture shortcut slots on the fake platform: registering them and labelling the
 * tray, starting captures on key-down, the begin, set, reset and end flow of a change, refusals,
 * and desktops that offer no shortcuts or answer later. Each test calls the commands, then reads
 * back the fake shell's request log, its registered set, the events it emitted, the in-memory
 * store and the saved file. The fixture's store starts with no choices, so every slot's effective
 * string is its default. started() repeats setup's registration and then clears the log, so later
 * counts see only what the command under test asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "state/global_shortcuts.h"
#include "state/shortcut_commands.h"
#include "state/store_file.h"
#include "state/view.h"

namespace ruvo {
namespace {

using platform::KeyState;
using Texts = std::map<std::string, std::string>;
using Names = std::set<std::string>;

// The effective strings of area, full, video and annotate when nothing is stored;
// register_all_shortcuts on the fixture's fresh store leaves exactly this set registered.
const Names DEFAULTS = {"Alt+Shift+KeyS", "Alt+Shift+KeyF", "Alt+Shift+KeyV", "Alt+Shift+KeyA"};

class ShortcutTest : public test::AppFixture {
protected:
    // Counts exact entries in the fake shell's log, whose entries look like
    // "unregister_all_shortcuts" or "register_shortcut Alt+Shift+KeyS".
    std::size_t count(const std::string& request) {
        auto r = fake.shell.requests();
        return static_cast<std::size_t>(std::count(r.begin(), r.end(), request));
    }
    // Counts every request of one kind whatever its argument; the trailing space in
    // "register_shortcut " keeps the count to single registrations.
    std::size_t count_prefix(const std::string& prefix) {
        auto r = fake.shell.requests();
        return static_cast<std::size_t>(
            std::count_if(r.begin(), r.end(), [&](const std::string& s) { return s.starts_with(prefix); }));
    }
    // Indexes by the mode's numeric value, so the array reads area, full, video, annotate; the
    // test where video is held expects false at index 2.
    std::array<bool, 4> ok() {
        std::array<bool, 4> out{};
        for (auto mode : ALL_CAPTURE_MODES) out[static_cast<std::size_t>(mode)] = shortcut_registered(*app.state, mode);
        return out;
    }
    // Setup's registration, then a clean request log.
    void started() {
        register_all_shortcuts(app);
        fake.shell.clear_requests();
    }
    // Pressed holds the Control, Alt, Shift and Super flags in that order, then the key code:
    // {true, false, false, false, "KeyS"} becomes "Control+KeyS".
    Status set(CaptureMode mode, Pressed p) { return set_shortcut(app, mode, std::move(p)); }
};

TEST_F(ShortcutTest, RegisterAllRegistersTheEffectiveStringsAndTheTray) {
    store().full_shortcut = "Control+KeyF";
    // The double plus makes the string unusable, so the slot falls back to Alt+Shift+KeyV and is
    // still reported as working.
    store().video_shortcut = "Alt++KeyV";  // not usable: the default is registered
    register_all_shortcuts(app);
    EXPECT_EQ(fake.shell.registered_shortcuts(),
              (Names{"Alt+Shift+KeyS", "Control+KeyF", "Alt+Shift+KeyV", "Alt+Shift+KeyA"}));
    EXPECT_EQ(ok(), (std::array<bool, 4>{true, true, true, true}));
    // The shortcut travels in the item's text, as the window words it; no accelerator.
    EXPECT_EQ(fake.shell.menu_texts(), (Texts{{"area", "Area \u2014 Alt+Shift+S"},
                                              {"full", "Full \u2014 Ctrl+F"},
                                              {"video", "Video \u2014 Alt+Shift+V"},
                                              {"annotate", "Annotate \u2014 Alt+Shift+A"}}));
    // Tray items carry the key only in their text, worded as the window shows it ("Ctrl+F" for
    // "Control+KeyF").
    EXPECT_EQ(count_prefix("set_menu_accelerator"), 0u);
    // Slot order: area, full, video, annotate.
    auto r = fake.shell.requests();
    ASSERT_GE(r.size(), 4u);
    // The first four requests come in slot order, one registration per slot.
    EXPECT_EQ(std::vector<std::string>(r.begin(), r.begin() + 4),
              (std::vector<std::string>{"register_shortcut Alt+Shift+KeyS", "register_shortcut Control+KeyF",
                                        "register_shortcut Alt+Shift+KeyV", "register_shortcut Alt+Shift+KeyA"}));
}

TEST_F(ShortcutTest, ASlotHeldElsewhereStaysOffAndItsTrayItemBare) {
    // The fake refuses this string, so only video fails; annotate still registers, keeps its label
    // and starts one capture when pressed.
    fake.shell.hold_elsewhere("Alt+Shift+KeyV");
    register_all_shortcuts(app);
    EXPECT_EQ(ok(), (std::array<bool, 4>{true, true, false, true}));
    EXPECT_EQ(fake.shell.menu_texts().at("video"), "Video");
    EXPECT_EQ(fake.shell.menu_texts().at("annotate"), "Annotate \u2014 Alt+Shift+A");
    EXPECT_TRUE(fake.shell.press("Alt+Shift+KeyA"));
    EXPECT_EQ(test::started_captures().size(), 1u);
}

TEST_F(ShortcutTest, TwoSlotsWithOneStringLeaveTheLaterOff) {
    // Annotate now shares area's default; area, the earlier slot, keeps it and annotate is left
    // off with a bare tray label.
    store().annotate_shortcut = "Alt+Shift+KeyS";  // only possible by editing the file
    register_all_shortcuts(app);
    EXPECT_EQ(ok(), (std::array<bool, 4>{true, true, true, false}));
    EXPECT_EQ(fake.shell.menu_texts().at("annotate"), "Annotate");
}

TEST_F(ShortcutTest, WithoutTrayItemsOnlyRegisters) {
    // With no tray items there is nothing to label, but all four shortcuts are still registered.
    app.state->tray_items.with([](auto& items) { items.reset(); });
    register_all_shortcuts(app);
    EXPECT_EQ(fake.shell.registered_shortcuts(), DEFAULTS);
    EXPECT_EQ(count_prefix("set_menu_item_text"), 0u);
}

TEST_F(ShortcutTest, KeyDownStartsACaptureOfTheSlotKeyUpNothing) {
    started();
    // A release is delivered but starts nothing, and a second key-down without a release starts
    // again, so three captures are expected from four events.
    EXPECT_TRUE(fake.shell.press("Alt+Shift+KeyV", KeyState::Pressed));
    EXPECT_TRUE(fake.shell.press("Alt+Shift+KeyV", KeyState::Released));
    EXPECT_TRUE(fake.shell.press("Alt+Shift+KeyV", KeyState::Pressed));  // held down: one per key-down
    EXPECT_TRUE(fake.shell.press("Alt+Shift+KeyA", KeyState::Pressed));
    using Call = std::pair<CaptureMode, CaptureSource>;
    EXPECT_EQ(test::started_captures(),
              (std::vector<Call>{{CaptureMode::Video, CaptureSource::Shortcut},
                                 {CaptureMode::Video, CaptureSource::Shortcut},
                                 {CaptureMode::Annotate, CaptureSource::Shortcut}}));
}

TEST_F(ShortcutTest, TwoBeginsAndOneEndLetGoOnceAndRegisterOnce) {
    started();
    // Both begins together send a single unregister_all, and nothing is broadcast until the change
    // ends.
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    EXPECT_EQ(fake.shell.registered_shortcuts(), Names{});
    EXPECT_EQ(fake.shell.count_events("state-changed"), 0u);
    ASSERT_TRUE(end_shortcut_change(app).ok());
    EXPECT_EQ(count("unregister_all_shortcuts"), 1u);
    // Ending the change registers all four effective strings and broadcasts the state once.
    EXPECT_EQ(count_prefix("register_shortcut "), 4u);
    EXPECT_EQ(fake.shell.registered_shortcuts(), DEFAULTS);
    EXPECT_EQ(fake.shell.count_events("state-changed"), 1u);
}

// An end with no begin registers nothing, yet still broadcasts once.
TEST_F(ShortcutTest, EndWithoutAChangeRegistersNothingButBroadcasts) {
    started();
    ASSERT_TRUE(end_shortcut_change(app).ok());
    EXPECT_EQ(count_prefix("register_shortcut "), 0u);
    EXPECT_EQ(fake.shell.count_events("state-changed"), 1u);
}

TEST_F(ShortcutTest, SetShortcutRejections) {
    // Only the last case's key is held elsewhere, so that case fails in its trial registration
    // rather than in the checks before it.
    fake.shell.hold_elsewhere("Control+KeyK");
    struct Case {
        CaptureMode slot;
        Pressed pressed;
        std::string text;
        bool tried;  // reached the trial registration
    };
    const std::string key_text = "That key cannot be used in a shortcut.";
    const std::string hold_text =
        "Hold Ctrl, Alt or Super while pressing the key, so the shortcut cannot go off while you type.";
    const std::string taken = "That shortcut is already used for another capture.";
    const std::string elsewhere = "Another app is already using that shortcut. Try a different one.";
    // Escape, Enter and Tab are refused as keys whatever the modifiers; KeyA with only Shift and a
    // bare Digit1 need Ctrl, Alt or Super; Full asking for area's default is taken; Control+KeyK
    // fails its trial.
    const Case cases[] = {
        {CaptureMode::Area, {true, true, false, false, "Escape"}, key_text, false},
        {CaptureMode::Area, {true, false, false, false, "Enter"}, key_text, false},
        {CaptureMode::Area, {false, false, false, false, "Tab"}, key_text, false},  // key before modifiers
        {CaptureMode::Area, {false, false, true, false, "KeyA"}, hold_text, false},
        {CaptureMode::Area, {false, false, false, false, "Digit1"}, hold_text, false},
        {CaptureMode::Full, {false, true, true, false, "KeyS"}, taken, true},  // area's default
        {CaptureMode::Area, {true, false, false, false, "KeyK"}, elsewhere, true},
    };
    started();
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    for (const auto& c : cases) {
        fake.shell.clear_requests();
        Status result = set(c.slot, c.pressed);
        ASSERT_FALSE(result.ok()) << c.pressed.code;
        EXPECT_EQ(result.error(), c.text) << c.pressed.code;
        // Only the last two cases get far enough to send a trial registration.
        EXPECT_EQ(count_prefix("register_shortcut "), c.tried ? 1u : 0u) << c.pressed.code;
    }
    // Nothing changed, the change is still in progress, nothing was broadcast.
    EXPECT_EQ(store().area_shortcut, std::nullopt);
    EXPECT_EQ(store().full_shortcut, std::nullopt);
    EXPECT_TRUE(app.state->changing_shortcuts);
    EXPECT_EQ(fake.shell.registered_shortcuts(), Names{});
    EXPECT_EQ(fake.shell.count_events("state-changed"), 0u);
    // Every refusal returns before saving, so the state file is never created.
    EXPECT_FALSE(std::filesystem::exists(state_path()));
}

TEST_F(ShortcutTest, CandidatesAndTheirTrialRegistration) {
    struct Case {
        Pressed pressed;
        std::string candidate;
    };
    // Candidates list their modifiers as Control, Alt, Shift, Super before the key; bare F5 and
    // PrintScreen pass, unlike bare Digit1.
    const Case cases[] = {
        {{false, false, true, false, "F5"}, "Shift+F5"},
        {{false, false, false, false, "F5"}, "F5"},
        {{false, false, false, false, "PrintScreen"}, "PrintScreen"},
        {{false, false, true, true, "KeyS"}, "Shift+Super+KeyS"},
        {{true, true, true, true, "KeyS"}, "Control+Alt+Shift+Super+KeyS"},
        {{true, false, false, false, "Backslash"}, "Control+Backslash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortcut_from_pressed(c.pressed), c.candidate);
        // A successful set ends the change, so each case begins a new one.
        ASSERT_TRUE(begin_shortcut_change(app).ok());
        fake.shell.clear_requests();
        Status result = set(CaptureMode::Video, c.pressed);
        ASSERT_TRUE(result.ok()) << c.candidate << ": " << result.error();
        auto r = fake.shell.requests();
        ASSERT_GE(r.size(), 2u);
        // The trial registers the candidate and lets it go again before the final registration,
        // which then includes it.
        EXPECT_EQ(r[0], "register_shortcut " + c.candidate);
        EXPECT_EQ(r[1], "unregister_shortcut " + c.candidate);
        EXPECT_EQ(store().video_shortcut, c.candidate);
        EXPECT_TRUE(fake.shell.registered_shortcuts().count(c.candidate)) << c.candidate;
    }
}

// Keys that another application holds never reach the page: during a change
// the program watches every press and tells the page about those.
TEST_F(ShortcutTest, APressAnotherAppHoldsIsReportedDuringAChange) {
    // The fake refuses these four strings; Shift+KeyA and Alt+Tab show presses that are held
    // elsewhere yet are still not reported.
    for (const char* held : {"PrintScreen", "Control+Alt+KeyT", "Shift+KeyA", "Alt+Tab"}) fake.shell.hold_elsewhere(held);
    started();
    // press_anywhere returns false while no change is watching presses.
    EXPECT_FALSE(fake.shell.press_anywhere("PrintScreen"));  // no change, no watching
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    struct Case {
        const char* press;
        bool reported;
    };
    const Case cases[] = {
        {"PrintScreen", true},
        {"Control+Alt+KeyT", true},
        {"Control+KeyJ", false},  // free: the page gets the press itself
        {"Shift+KeyA", false},    // set_shortcut refuses it before trying
        {"Alt+Tab", false},       // a key that no shortcut can end with
    };
    for (const auto& c : cases) {
        const std::size_t before = fake.shell.count_events("shortcut-problem");
        ASSERT_TRUE(fake.shell.press_anywhere(c.press)) << c.press;
        // Each report raises the shortcut-problem count by exactly one; presses that set_shortcut
        // would refuse, or that nothing holds, raise nothing.
        ASSERT_EQ(fake.shell.count_events("shortcut-problem") - before, c.reported ? 1u : 0u) << c.press;
        if (c.reported) {
            // The event's payload is the message as a quoted JSON string.
            EXPECT_EQ(fake.shell.events().back(),
                      (std::pair<std::string, std::string>{"shortcut-problem", 
"\"Another app is already using that shortcut. Try a different one.\""}));
        }
    }
    // Trials let their keys go and a change keeps everything unregistered, so nothing is held
    // here.
    EXPECT_EQ(fake.shell.registered_shortcuts(), Names{});  // trials let go again
    EXPECT_TRUE(app.state->changing_shortcuts);
    EXPECT_EQ(store().area_shortcut, std::nullopt);

    // Every way a change ends stops the watching.
    ASSERT_TRUE(end_shortcut_change(app).ok());
    EXPECT_FALSE(fake.shell.press_anywhere("PrintScreen"));
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    ASSERT_TRUE(set(CaptureMode::Area, {true, false, false, false, "KeyJ"}).ok());
    EXPECT_FALSE(fake.shell.press_anywhere("PrintScreen"));
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    ASSERT_TRUE(reset_shortcut(app, CaptureMode::Area).ok());
    EXPECT_FALSE(fake.shell.press_anywhere("PrintScreen"));
}

TEST_F(ShortcutTest, SetDuringAChangeStoresRegistersAndBroadcasts) {
    started();
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    // A set during a change stores the string, ends the change, registers the new effective set
    // and relabels the tray.
    ASSERT_TRUE(set(CaptureMode::Area, {true, false, false, false, "KeyS"}).ok());
    EXPECT_FALSE(app.state->changing_shortcuts);
    EXPECT_EQ(fake.shell.registered_shortcuts(),
              (Names{"Control+KeyS", "Alt+Shift+KeyF", "Alt+Shift+KeyV", "Alt+Shift+KeyA"}));
    EXPECT_EQ(fake.shell.menu_texts().at("area"), "Area \u2014 Ctrl+S");
    EXPECT_EQ(fake.shell.count_events("state-changed"), 1u);
    // The broadcast state carries the window's wording, its registered status and that the user
    // chose the key.
    EXPECT_NE(fake.shell.events()[0].second.find("\"areaShortcut\":\"Ctrl+S\",\"areaShortcutOk\":true,"
                                                 "\"areaShortcutStatus\":\"registered\",\"areaShortcutChosen\":true"),
              std::string::npos);
    // Reloading the file shows the stored form, "Control+KeyS", not the displayed "Ctrl+S".
    EXPECT_EQ(load_store(state_path()).area_shortcut, "Control+KeyS");
}

// Outside a change, the trial's register and unregister are the only requests: the stored key
// stays inactive and the defaults stay registered.
TEST_F(ShortcutTest, SetWithoutAChangeStoresButDoesNotRegisterAgain) {
    started();
    ASSERT_TRUE(set(CaptureMode::Area, {true, false, false, false, "KeyS"}).ok());
    EXPECT_EQ(store().area_shortcut, "Control+KeyS");
    EXPECT_EQ(count_prefix("register_shortcut "), 1u);  // the trial only
    EXPECT_EQ(count("unregister_all_shortcuts"), 0u);
    EXPECT_EQ(fake.shell.registered_shortcuts(), DEFAULTS);
    EXPECT_EQ(fake.shell.count_events("state-changed"), 1u);
}

// Alt+Shift+KeyF is already full's registered default, so the trial fails and is reported as
// another app's key.
TEST_F(ShortcutTest, AFailedTrialLeavesTheProgramsOwnShortcutRegistered) {
    started();  // not changing: the four defaults are registered
    Status result = set(CaptureMode::Area, {false, true, true, false, "KeyF"});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Another app is already using that shortcut. Try a different one.");
    EXPECT_EQ(fake.shell.registered_shortcuts(), DEFAULTS);
    // Nothing is let go on failure, so full's own shortcut still starts a capture.
    EXPECT_EQ(count_prefix("unregister_shortcut"), 0u);
    EXPECT_TRUE(fake.shell.press("Alt+Shift+KeyF"));
    EXPECT_EQ(test::started_captures().size(), 1u);
}

// Choosing a slot's default stores null rather than the default string, both in memory and in the
// saved file.
TEST_F(ShortcutTest, SettingASlotToItsDefaultStoresNone) {
    store().full_shortcut = "Control+KeyF";
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    ASSERT_TRUE(set(CaptureMode::Full, {false, true, true, false, "KeyF"}).ok());
    EXPECT_EQ(store().full_shortcut, std::nullopt);
    EXPECT_NE(test::read_file(state_path()).find("\"full_shortcut\": null,"), std::string::npos);
}

// Reset during a change sends no unregister_all, registers the defaults again and ends the change
// with one broadcast.
TEST_F(ShortcutTest, ResetDuringAChange) {
    store().area_shortcut = "Control+KeyS";
    started();
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    fake.shell.clear_requests();
    ASSERT_TRUE(reset_shortcut(app, CaptureMode::Area).ok());
    EXPECT_EQ(store().area_shortcut, std::nullopt);
    EXPECT_EQ(count("unregister_all_shortcuts"), 0u);  // already let go when the change began
    EXPECT_EQ(fake.shell.registered_shortcuts(), DEFAULTS);
    EXPECT_FALSE(app.state->changing_shortcuts);
    EXPECT_EQ(fake.shell.count_events("state-changed"), 1u);
}

// Outside a change, reset first lets every shortcut go and then registers the four effective
// strings.
TEST_F(ShortcutTest, ResetWithoutAChangeLetsGoThenRegisters) {
    store().area_shortcut = "Control+KeyS";
    started();
    ASSERT_TRUE(reset_shortcut(app, CaptureMode::Area).ok());
    auto r = fake.shell.requests();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0], "unregister_all_shortcuts");
    EXPECT_EQ(count_prefix("register_shortcut "), 4u);
    EXPECT_EQ(fake.shell.registered_shortcuts(), DEFAULTS);
    EXPECT_EQ(fake.shell.count_events("state-changed"), 1u);
}

// Area's default is already stored for full, so reset is refused before any request: area keeps
// its key and the change goes on.
TEST_F(ShortcutTest, ResetRefusesADefaultAnotherSlotUses) {
    store().full_shortcut = "Alt+Shift+KeyS";
    store().area_shortcut = "Control+KeyS";
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    fake.shell.clear_requests();
    Status result = reset_shortcut(app, CaptureMode::Area);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "That shortcut is already used for another capture.");
    EXPECT_EQ(store().area_shortcut, "Control+KeyS");
    EXPECT_TRUE(app.state->changing_shortcuts);
    EXPECT_EQ(fake.shell.requests(), std::vector<std::string>{});
}

// A plain file named "data" stops the save, and the error text comes from the file system.
TEST_F(ShortcutTest, SaveFailureIsTheCommandsErrorAndTheNoticeButTheValueStays) {
    test::write_file(dir.path() / "data", "not a folder");
    const std::optional<Notice> save_problem = Notice{"problem", "Your settings could not be saved: File exists"};
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    fake.shell.clear_requests();
    Status set_result = set(CaptureMode::Video, {true, false, false, false, "KeyV"});
    ASSERT_FALSE(set_result.ok());
    EXPECT_EQ(set_result.error(), "File exists");
    // The new value stays in memory even though the save failed, and the change is not ended.
    EXPECT_EQ(store().video_shortcut, "Control+KeyV");
    EXPECT_TRUE(app.state->changing_shortcuts);
    EXPECT_EQ(app.state->notice.copy(), save_problem);
    EXPECT_EQ(fake.shell.count_events("state-changed"), 1u);

    // The notice is cleared first, so the second check shows the failed reset sets it again.
    app.state->notice.with([](std::optional<Notice>& n) { n.reset(); });
    fake.shell.clear_requests();
    Status reset_result = reset_shortcut(app, CaptureMode::Video);
    ASSERT_FALSE(reset_result.ok());
    EXPECT_EQ(reset_result.error(), "File exists");
    // Reset to default likewise keeps null in memory after the failed save.
    EXPECT_EQ(store().video_shortcut, std::nullopt);
    EXPECT_TRUE(app.state->changing_shortcuts);
    EXPECT_EQ(app.state->notice.copy(), save_problem);
    // Nothing registered or let go: only the notice went out.
    EXPECT_EQ(fake.shell.requests(), std::vector<std::string>{"emit state-changed"});
}

TEST_F(ShortcutTest, StoreShortcutChecksOtherSlotsEffectiveStrings) {
    // Annotate's stored string is unusable, so its effective string is its default: area may store
    // "Alt++KeyQ" but not Alt+Shift+KeyA.
    store().annotate_shortcut = "Alt++KeyQ";  // unusable: annotate's effective string is its default
    EXPECT_TRUE(store_shortcut(app, CaptureMode::Area, "Alt++KeyQ").ok());
    Status taken = store_shortcut(app, CaptureMode::Area, "Alt+Shift+KeyA");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), "That shortcut is already used for another capture.");
    EXPECT_EQ(store().area_shortcut, "Alt++KeyQ");
    // The slot's own current string is no conflict.
    EXPECT_TRUE(store_shortcut(app, CaptureMode::Area, std::nullopt).ok());
    EXPECT_EQ(store().area_shortcut, std::nullopt);
}

// The slots' statuses as the window gets them.
std::vector<std::string> view_statuses(App& app) {
    // Reads each slot's status from the window's JSON: the text after "<slot>ShortcutStatus":" up
    // to the next quote, or "-" when the key is missing.
    const std::string json = view_to_json(build_view(*app.state));
    std::vector<std::string> out;
    for (const char* slot : {"area", "full", "video", "annotate"}) {
        const std::string key = std::string("\"") + slot + "ShortcutStatus\":\"";
        const auto at = json.find(key);
        out.push_back(at == std::string::npos ? "-" : json.substr(at + key.size(), json.find('"', at + key.size()) - at - key.size()));
    }
    return out;
}

// A desktop that gives programs no global shortcuts: no slot is "in use by
// another app", the tray claims no key, and a new key is refused with where
// to bind one instead.
TEST_F(ShortcutTest, ADesktopWithoutGlobalShortcutsIsNotAnotherAppHoldingThem) {
    // Once the fake says the desktop offers no global shortcuts, every slot reports notOffered and
    // no tray item names a key.
    fake.shell.offer_no_shortcuts("the desktop offers no global shortcuts through its portal");
    started();
    EXPECT_EQ(view_statuses(app), (std::vector<std::string>{"notOffered", "notOffered", "notOffered", "notOffered"}));
    EXPECT_EQ(fake.shell.menu_texts().at("area"), "Area");
    EXPECT_EQ(fake.shell.menu_texts().at("annotate"), "Annotate");

    ASSERT_TRUE(begin_shortcut_change(app).ok());
    // A new key is refused with a message naming the command to bind instead; the change stays
    // open and nothing is stored.
    Status result = set(CaptureMode::Video, {true, false, false, false, "KeyK"});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "This desktop does not let apps set that shortcut. Bind a key to \"davodo-ruvo "
                              "--capture video\" in its keyboard settings instead.");
    EXPECT_EQ(store().video_shortcut, std::nullopt);
    EXPECT_TRUE(app.state->changing_shortcuts);
    // A press during the change is no other app's either: nothing to report.
    ASSERT_TRUE(fake.shell.press_anywhere("Control+KeyK"));
    EXPECT_EQ(fake.shell.count_events("shortcut-problem"), 0u);
}

// A desktop that answers later: the slots wait without a key in the tray or
// a warning, each answer is shown as it comes, and an answer for a
// registration already let go changes nothing.
TEST_F(ShortcutTest, ADesktopThatAnswersLaterSettlesEachSlotWhenItAnswers) {
    using enum platform::ShortcutStatus;
    // Registrations now wait for an answer: all four are pending, the tray shows no keys and
    // nothing is broadcast yet.
    fake.shell.answer_shortcuts_later(true);
    started();
    EXPECT_EQ(fake.shell.pending_shortcuts(), DEFAULTS);
    EXPECT_EQ(view_statuses(app), (std::vector<std::string>{"pending", "pending", "pending", "pending"}));
    EXPECT_EQ(fake.shell.menu_texts().at("area"), "Area");
    EXPECT_EQ(fake.shell.count_events("state-changed"), 0u);

    // Each answer is applied as it comes and broadcast once, giving three state-changed events;
    // annotate stays pending.
    ASSERT_TRUE(fake.shell.settle_shortcut("Alt+Shift+KeyS", Registered));
    ASSERT_TRUE(fake.shell.settle_shortcut("Alt+Shift+KeyF", NotOffered));
    ASSERT_TRUE(fake.shell.settle_shortcut("Alt+Shift+KeyV", Taken));
    EXPECT_EQ(view_statuses(app), (std::vector<std::string>{"registered", "notOffered", "taken", "pending"}));
    EXPECT_EQ(fake.shell.menu_texts().at("area"), "Area \u2014 Alt+Shift+S");
    EXPECT_EQ(fake.shell.menu_texts().at("full"), "Full");
    EXPECT_EQ(fake.shell.count_events("state-changed"), 3u);
    EXPECT_NE(fake.shell.events().back().second.find("\"videoShortcutOk\":false,\"videoShortcutStatus\":\"taken\""),
              std::string::npos);
    // Only the slot answered Registered starts a capture when pressed.
    EXPECT_TRUE(fake.shell.press("Alt+Shift+KeyS"));
    EXPECT_EQ(test::started_captures().size(), 1u);

    // A change lets the waiting one go: its answer never comes.
    ASSERT_TRUE(begin_shortcut_change(app).ok());
    // Beginning a change lets annotate's pending registration go, so settling it fails and its
    // shown status does not change.
    EXPECT_FALSE(fake.shell.settle_shortcut("Alt+Shift+KeyA", Registered));
    EXPECT_EQ(view_statuses(app)[3], "pending");
    // A key tried during the change cannot be judged yet: it is stored, its
    // trial let go, and the registration that follows waits for the desktop.
    ASSERT_TRUE(set(CaptureMode::Annotate, {true, false, false, false, "KeyK"}).ok());
    EXPECT_EQ(store().annotate_shortcut, "Control+KeyK");
    EXPECT_EQ(fake.shell.pending_shortcuts(),
              (Names{"Alt+Shift+KeyS", "Alt+Shift+KeyF", "Alt+Shift+KeyV", "Control+KeyK"}));
    EXPECT_EQ(view_statuses(app), (std::vector<std::string>{"pending", "pending", "pending", "pending"}));
    EXPECT_EQ(fake.shell.menu_texts().at("area"), "Area");
}

}  // namespace
}  // namespace ruvo
