// The main of every test program: googletest, with the error tables of the
// program registered as the tracer registers them at start-up.
#include <gtest/gtest.h>

#include "services/error.h"
#include "tests/support/support.h"

void testsupport_register_tables() {
  static ErrorTableLink toolkit_link, app_link;
  error_tables_reset();
  error_table_register(error_toolkit_rows, &toolkit_link);
  error_table_register(error_app_rows, &app_link);
}

int main(int argc, char **argv) {
  testsupport_register_tables();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
