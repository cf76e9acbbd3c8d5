/* Background tasks. Scripts never create tasks; they use those the engine
 * hands them, and a queue takes over the tasks added to it. */
%{
#include "tasks/task_queue.h"
%}

%ignore Task::Task;
%ignore Task::~Task;
%refusing_constructor(Task_queue)
%apply SWIGTYPE* DISOWN { Task* task };
%ignore Task_queue::is_task_finished;
%ignore Task_queue::wait_until_finished;
%ignore Task_queue::set_priority;

%include "tasks/task_queue.h"

%clear Task* task;
