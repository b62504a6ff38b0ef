#include "host/startup/build_variant.h"

namespace palvix {

BuildVariant apply_build_variant(Configuration&) {
  return {};
}

}  // namespace palvix
