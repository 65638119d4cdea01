#pragma once
// The last line of defence at the top of a thread. An exception that leaves a
// thread's function ends the whole program (std::terminate), taking the
// user's other work with it. Each thread runs its work through catch_all and
// hands a failure to its own failure path (a notice, a rejection, an account
// problem); the code below it still reports failures as values.
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "support/result.h"

namespace ruvo {

template <class Work>
auto catch_all(Work&& work) -> Result<std::invoke_result_t<Work>> {
    using Value = std::invoke_result_t<Work>;
    try {
        if constexpr (std::is_void_v<Value>) {
            std::forward<Work>(work)();
            return {};
        } else {
            return std::forward<Work>(work)();
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("unknown error");
    }
}

}  // namespace ruvo
