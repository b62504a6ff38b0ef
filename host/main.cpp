#include "host/run.h"

int main() {
  palvix::run();
}
