#include "app/dispatcher.h"

namespace ruvo {

bool invoke_handler(App&, platform::Call) { return false; }

}  // namespace ruvo
