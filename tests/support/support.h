// Helpers shared by the test programs.
#ifndef ZARIR_TESTS_SUPPORT_H
#define ZARIR_TESTS_SUPPORT_H

// Registers the toolkit's and the tracer's error tables, newest last, as the
// tracer does at start-up (after forgetting any table a test registered).
void testsupport_register_tables();

#endif
