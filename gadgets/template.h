// The toolkit's two window classes. For now only the start-up part: the
// class registration (the template tables come with their first user).
#ifndef ZARIR_GADGETS_TEMPLATE_H
#define ZARIR_GADGETS_TEMPLATE_H

#include "services/error.h"

// The class of every window made from a template, and of the gadget.
#define TEMPLATE_TASK_CLASS "Task"
#define TEMPLATE_GADGET_CLASS "abx"

// Registers the classes "Task" (with the task's icon) and "abx". The first registration failure is
// returned
// ("RegisterClass"); "abx" is not tried when "Task" failed.
ErrorBlock *templates_init();

#endif
