/*
 * Leaves the configuration untouched and registers its identifier for the single instance.
 */
#include "host/startup/build_variant.h"

namespace palvix {

BuildVariant apply_build_variant(Configuration& config) {
  BuildVariant variant;
  variant.single_instance_id = config.identifier;
  return variant;
}

}  // namespace palvix
