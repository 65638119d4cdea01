#include "app/setup.h"

namespace ruvo {

Status setup(App& app) {
    auto dir = app.shell.data_dir();
    if (!dir) return fail(dir.error());
    Store store;
    store.path = *dir / "state.json";
    app.state = std::make_unique<AppState>(std::move(store));
    return {};
}

}  // namespace ruvo
