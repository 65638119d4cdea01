/*
 * Builds the shell's fixed configuration from the identity constants and the main window's page,
 * size and size limits. build_shell_config_on_large_stack runs that construction on a pthread with
 * an 8 MiB stack, waits for it, and gets the result back through the pointer the thread writes to.
 */
#include "app/shell_config.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace ruvo {

ShellConfig make_shell_config() {
    ShellConfig config;
    config.product_name = PRODUCT_NAME;
    config.version = VERSION;
    config.identifier = IDENTIFIER;
    config.description = DESCRIPTION;
    config.short_name = SHORT_NAME;
    auto& w = config.main_window;
    w.label = MAIN_WINDOW;
    w.page = "index.html";
    w.title = "Davodo Ruvo";
    w.width = 400;
    w.height = 600;
    w.min_width = 360;
    w.min_height = 440;
    return config;
}

namespace {

constexpr std::size_t CONFIG_STACK_BYTES = 8 * 1024 * 1024;

void* build_config_thread(void* out) {
    *static_cast<ShellConfig*>(out) = make_shell_config();
    return nullptr;
}

}  // namespace

Result<ShellConfig> build_shell_config_on_large_stack() {
    ShellConfig config;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return fail("unable to create thread with 8MiB stack");
    pthread_t thread;
    // The attribute is destroyed whether or not the stack size was accepted or the thread started,
    // so no failure path leaks it.
    bool started = pthread_attr_setstacksize(&attr, CONFIG_STACK_BYTES) == 0 &&
                   pthread_create(&thread, &attr, build_config_thread, &config) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return fail("unable to create thread with 8MiB stack");
    // Joining before returning keeps the local `config` alive until the thread has finished
    // writing to it through its pointer.
    pthread_join(thread, nullptr);
    return config;
}

}  // namespace ruvo
