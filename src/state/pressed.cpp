#include "state/pressed.h"

namespace ruvo {
namespace {

constexpr JsonFieldSpec PRESSED_FIELDS[] = {
    {"ctrl", JsonPresence::Defaulted}, {"alt", JsonPresence::Defaulted},  {"shift", JsonPresence::Defaulted},
    {"meta", JsonPresence::Defaulted}, {"code", JsonPresence::Required},
};

}  // namespace

JsonResult<Pressed> read_pressed(const JsonValue& value) {
    Pressed p;
    JsonStatus st = read_json_struct(value, "Pressed", PRESSED_FIELDS, JsonMode::Value,
                                     [&](std::size_t field, const JsonValue& v) -> JsonStatus {
                                         switch (field) {
                                             case 0: return assign(p.ctrl, json_bool(v));
                                             case 1: return assign(p.alt, json_bool(v));
                                             case 2: return assign(p.shift, json_bool(v));
                                             case 3: return assign(p.meta, json_bool(v));
                                             default: return assign(p.code, json_string(v));
                                         }
                                     });
    if (!st) return st.error();
    return p;
}

}  // namespace ruvo
