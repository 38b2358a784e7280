/* The desktop component is made of the vxdesktopparts and vxcom archives; this file gives the
 * shared library target a source of its own. */
typedef int vxdesktop_no_empty_unit;
