/*
 * Builds the problem notice by appending the file system's reason directly to the sentence.
 */
#include "state/save_problem.h"

#include "state/broadcast.h"

namespace ruvo {

void set_save_problem(App& app, std::string_view sentence, const std::string& reason) {
    set_notice(app, "problem", std::string(sentence) + reason);
}

}  // namespace ruvo
