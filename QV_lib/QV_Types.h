// Type names shared by the runtime library's modules: untyped table values, the argument handed
// through a table walk, and the function that releases a value leaving a table.
#pragma once

typedef void *QV_Elem;
typedef void *QV_Arg;
typedef void (*QV_FnDiscard)(QV_Elem);
