// The argument of selection_finished and the handing over of its answer.
#include <gtest/gtest.h>

#include "capture/selection.h"
#include "flows/capture/harness.h"

namespace ruvo::test {
namespace {

// Parses args as JSON and hands read_area_arg the result of looking up its area member, so each
// test only has to write the argument object.
JsonResult<std::optional<Area>> read_arg(std::string_view args) {
    auto doc = parse_json(args);
    EXPECT_TRUE(doc.ok()) << args;
    return read_area_arg(doc->root().find("area"));
}

TEST(AreaArgument, MissingOrNullIsNoArea) {
    // An absent member, an explicit null and an object with only other members all read as success
    // holding no area.
    for (const char* args : {"{}", R"({"area": null})", R"({"other": 1})"}) {
        auto area = read_arg(args);
        ASSERT_TRUE(area.ok()) << args;
        EXPECT_FALSE(area->has_value()) << args;
    }
}

TEST(AreaArgument, ObjectOrArrayOfFourNumbers) {
    // Object members may come in any order and unknown ones are ignored. The array form is
    // positional: x, y, width, height.
    auto object = read_arg(R"({"area": {"height": 4, "x": 1.5, "y": -2, "width": 3, "extra": "ignored"}})");
    ASSERT_TRUE(object.ok()) << object.error().message;
    EXPECT_EQ(**object, (Area{1.5, -2, 3, 4}));

    auto array = read_arg(R"({"area": [1.5, -2, 3, 4]})");
    ASSERT_TRUE(array.ok()) << array.error().message;
    EXPECT_EQ(**array, (Area{1.5, -2, 3, 4}));
}

TEST(AreaArgument, RefusalsNameTheRecord) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"area": "x"})", "invalid type: string \"x\", expected struct Area"},
        {R"({"area": {"x": 1, "y": 2, "width": 3}})", "missing field `height`"},
        {R"({"area": {"x": 1, "x": 1, "y": 2, "width": 3, "height": 4}})", "duplicate field `x`"},
        {R"({"area": {"x": "1", "y": 2, "width": 3, "height": 4}})", "invalid type: string \"1\", expected f64"},
        {R"({"area": [1, 2, 3]})", "invalid length 3, expected struct Area with 4 elements"},
    };
    // Each refusal must match the expected text exactly as with_position formats it, so a change
    // of wording in the reader breaks these cases.
    for (const auto& [args, text] : cases) {
        auto area = read_arg(args);
        ASSERT_FALSE(area.ok()) << args;
        EXPECT_EQ(area.error().with_position(), text) << args;
    }
}

class Selection : public CaptureFlow {};

TEST_F(Selection, AnswerWithNobodyWaitingChangesNothing) {
    // No pending selection slot is filled, so the answer is dropped: the slot stays empty and the
    // shell records no event.
    selection_finished(*app, Area{1, 2, 3, 4});
    EXPECT_FALSE(app->state->pending_selection.with([](auto& slot) { return slot.has_value(); }));
    EXPECT_TRUE(shell.events().empty());
}

TEST_F(Selection, OnlyTheFirstAnswerReachesTheWaitingThread) {
    // Plain references, not structured bindings: clang 14 cannot capture those in a lambda.
    auto channel = Channel<std::optional<Area>>::make();
    auto& reply = channel.first;
    auto& answers = channel.second;
    // Fills the slot the way a waiting capture would, with the sending half of the channel.
    app->state->pending_selection.with([&](auto& slot) { slot = PendingSelection{std::move(reply)}; });

    selection_finished(*app, Area{1, 2, 3, 4});
    // This second answer, no area, comes after the slot's sender was used up by the first one and
    // must not reach the receiver.
    selection_finished(*app, std::nullopt);

    auto first = answers.recv_for(TEST_DEADLINE);
    ASSERT_TRUE(first.has_value()) << "waited " << TEST_DEADLINE.count() << " min for the first answer";
    EXPECT_EQ(*first, (std::optional<Area>(Area{1, 2, 3, 4})));
    // The sender went with the first answer: nothing more arrives.
    EXPECT_FALSE(answers.recv_for(std::chrono::milliseconds(1)).has_value());
}

}  // namespace
}  // namespace ruvo::test
