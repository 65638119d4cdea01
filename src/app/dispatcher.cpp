/*
 * Routes page commands by name through one fixed table. Each entry's body decodes its own
 * arguments through CommandArgs, calls the command, and answers through call.respond. Most entries
 * run on the calling thread; the three marked async run as a task on the shell's runtime, wrapped
 * so that a failure escaping the body still answers the page. invoke_handler returns false for a
 * name that is not in the table, leaving that call unanswered here.
 */
#include "app/dispatcher.h"

#include <array>
#include <atomic>
#include <memory>
#include <string_view>

#include "app/command_args.h"
#include "account/remove_capture.h"
#include "account/session_end.h"
#include "account/sign_in.h"
#include "app/dashboard.h"
#include "capture/capture_commands.h"
#include "capture/finish_edit.h"
#include "capture/selection.h"
#include "state/broadcast.h"
#include "state/history.h"
#include "state/shortcut_commands.h"
#include "support/catch_all.h"
#include "watermark/watermark_commands.h"

namespace ruvo {

namespace {

using platform::Answer;

// A successful Status answers with JSON null; a failed one answers with a rejection carrying its
// error text.
Answer answer(const Status& s) { return s ? Answer::null() : Answer::reject(s.error()); }

// On a bad argument, this answers the call with the argument's rejection text and returns true so
// that the body returns at once. Bodies check their arguments in order, so only the first bad one
// is reported.
template <class T>
bool rejected(const Result<T>& arg, const platform::Call& call) {
    if (arg) return false;
    call.respond(Answer::reject(arg.error()));
    return true;
}

// A sync command: decodes its arguments and runs its body on the calling (main)
// thread, answering before it returns.
using SyncBody = void (*)(App& app, const platform::Call& call, const CommandArgs& args);

// The bodies are lambdas without captures, so each converts to the SyncBody function pointer. When
// async is true, the same body runs on the shell's runtime instead of the calling thread.
struct Command {
    std::string_view name;
    SyncBody body;
    bool async = false;
};

// The table is built once, on the first call, as a function-local static, and its size of 26
// matches the entries listed.
const std::array<Command, 26>& commands() {
    static const std::array<Command, 26> table = {{
        {"get_view", [](App& app, const platform::Call& call, const CommandArgs&) {
             call.respond(Answer::json(get_view(app)));
         }},
        {"capture_area", [](App& app, const platform::Call& call, const CommandArgs&) {
             capture_area(app);
             call.respond(Answer::null());
         }},
        {"capture_full", [](App& app, const platform::Call& call, const CommandArgs&) {
             capture_full(app);
             call.respond(Answer::null());
         }},
        {"capture_and_annotate", [](App& app, const platform::Call& call, const CommandArgs&) {
             capture_and_annotate(app);
             call.respond(Answer::null());
         }},
        {"record_video", [](App& app, const platform::Call& call, const CommandArgs&) {
             record_video(app);
             call.respond(Answer::null());
         }},
        {"set_open_after", [](App& app, const platform::Call& call, const CommandArgs& args) {
             auto open = args.boolean("open");
             if (rejected(open, call)) return;
             call.respond(answer(set_open_after(app, *open)));
         }},
        {"copy_link", [](App& app, const platform::Call& call, const CommandArgs& args) {
             auto id = args.u64("id");
             if (rejected(id, call)) return;
             call.respond(answer(copy_link(app, *id)));
         }},
        {"open_link", [](App& app, const platform::Call& call, const CommandArgs& args) {
             auto id = args.u64("id");
             if (rejected(id, call)) return;
             call.respond(answer(open_link(app, *id)));
         }},
        {"remove_capture", [](App& app, const platform::Call& call, const CommandArgs& args) {
             auto id = args.u64("id");
             if (rejected(id, call)) return;
             call.respond(answer(remove_capture(app, *id)));
         }},
        {"dismiss_notice", [](App& app, const platform::Call& call, const CommandArgs&) {
             call.respond(answer(dismiss_notice(app)));
         }},
        {"open_permission_settings", [](App& app, const platform::Call& call, const CommandArgs&) {
             open_permission_settings(app);
             call.respond(Answer::null());
         }},
        {"open_dashboard", [](App& app, const platform::Call& call, const CommandArgs&) {
             open_dashboard(app);
             call.respond(Answer::null());
         }},
        {"sign_in", [](App& app, const platform::Call& call, const CommandArgs&) {
             call.respond(answer(sign_in(app)));
         }},
        {"cancel_sign_in", [](App& app, const platform::Call& call, const CommandArgs&) {
             call.respond(answer(cancel_sign_in(app)));
         }},
        {"sign_out", [](App& app, const platform::Call& call, const CommandArgs&) {
             call.respond(answer(sign_out(app)));
         }},
        {"begin_shortcut_change", [](App& app, const platform::Call& call, const CommandArgs&) {
             call.respond(answer(begin_shortcut_change(app)));
         }},
        {"end_shortcut_change", [](App& app, const platform::Call& call, const CommandArgs&) {
             call.respond(answer(end_shortcut_change(app)));
         }},
        {"set_shortcut", [](App& app, const platform::Call& call, const CommandArgs& args) {
             auto action = args.capture_mode("action");
             if (rejected(action, call)) return;
             auto pressed = args.pressed("pressed");
             if (rejected(pressed, call)) return;
             call.respond(answer(set_shortcut(app, *action, *pressed)));
         }},
        {"reset_shortcut", [](App& app, const platform::Call& call, const CommandArgs& args) {
             auto action = args.capture_mode("action");
             if (rejected(action, call)) return;
             call.respond(answer(reset_shortcut(app, *action)));
         }},
        {"get_watermark", [](App& app, const platform::Call& call, const CommandArgs&) {
             auto design = get_watermark(app);
             call.respond(design ? Answer::json(*design) : Answer::reject(design.error()));
         }, true},
        {"set_watermark", [](App& app, const platform::Call& call, const CommandArgs& args) {
             auto text = args.string("text");
             if (rejected(text, call)) return;
             auto logo = args.optional_string("logo");
             if (rejected(logo, call)) return;
             auto stamp = args.optional_string("stamp");
             if (rejected(stamp, call)) return;
             call.respond(answer(set_watermark(app, *text, *logo, *stamp)));
         }, true},
        {"editor_picture", [](App& app, const platform::Call& call, const CommandArgs&) {
             // The PNG bytes are answered raw rather than as JSON.
             auto png = editor_picture(app);
             call.respond(png ? Answer::raw(std::move(*png)) : Answer::reject(png.error()));
         }},
        {"watermark_stamp", [](App& app, const platform::Call& call, const CommandArgs&) {
             auto png = watermark_stamp(app);
             call.respond(png ? Answer::raw(std::move(*png)) : Answer::reject(png.error()));
         }, true},
        {"editor_done", [](App& app, const platform::Call& call, const CommandArgs&) {
             // editor_done takes the call's body as it stands, without decoding it through
             // CommandArgs.
             call.respond(answer(editor_done(app, call.body)));
         }},
        {"editor_cancelled", [](App& app, const platform::Call& call, const CommandArgs&) {
             editor_cancelled(app);
             call.respond(Answer::null());
         }},
        {"selection_finished", [](App& app, const platform::Call& call, const CommandArgs& args) {
             // The area is optional; when it is absent, selection_finished receives whatever
             // read_area_arg made of a missing key.
             auto area = args.optional_area("area");
             if (rejected(area, call)) return;
             selection_finished(app, *area);
             call.respond(Answer::null());
         }},
    }};
    return table;
}

}  // namespace

// The lookup is a linear search on the exact command name, and the first match wins.
bool invoke_handler(App& app, platform::Call call) {
    const Command* found = nullptr;
    for (const auto& command : commands()) {
        if (command.name == call.command) {
            found = &command;
            break;
        }
    }
    if (!found) return false;

    if (!found->async) {
        // CommandArgs keeps a reference to call.body, which outlives the synchronous body's run.
        CommandArgs args(call.command, call.body);
        found->body(app, call, args);
        return true;
    }
    // The watermark commands make HTTP requests: they run on the async runtime
    // and answer from there.
    app.shell.spawn([&app, body = found->body, call = std::move(call)]() mutable {
        // A failure that escapes the command still answers the page, once.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        // The original responder is taken out so the wrapper installed in its place can record
        // that an answer went out.
        platform::Responder respond = std::move(call.respond);
        call.respond = [answered, respond](platform::Answer answer) {
            // The flag is set before forwarding, so an answer already sent is seen by the check
            // after the body.
            answered->store(true);
            respond(std::move(answer));
        };
        auto ran = catch_all([&] {
            // The arguments are decoded inside the task, from the call that was moved into it.
            CommandArgs args(call.command, call.body);
            body(app, call, args);
        });
        // Only a body that failed before answering gets this rejection with the caught text; a
        // body that answered and then failed is not answered a second time.
        if (!ran && !answered->load()) respond(platform::Answer::reject(ran.error()));
    });
    return true;
}

}  // namespace ruvo
