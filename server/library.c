/* The server library is made of the vxserver archive; this file gives the shared library
 * target a source of its own. */
typedef int vxsrvlib_no_empty_unit;
