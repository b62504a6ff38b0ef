#include "host/startup/run.h"

int main() {
  palvix::run();
}
