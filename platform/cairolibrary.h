// cairo, with the X11 and pixman libraries it brings, is opened when the process first draws with
// it: an image export, a printed document, a drawing surface or a cairo font face. Its entry
// points are pointers named as its functions, in namespace vexil, where the drawing code (and
// the code of vexil::platform) finds them before cairo's own declarations; the text engine's
// code in namespace marvane takes them in with VX_CAIRO_ENTRIES(VX_USE_CAIRO_ENTRY).
#pragma once

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

#include "platform/ondemand.h"

namespace vexil {

#define VX_CAIRO_ENTRIES(X)                                                                     \
    X(cairo_append_path) X(cairo_arc) X(cairo_arc_negative) X(cairo_clip) X(cairo_clip_extents) \
    X(cairo_close_path) X(cairo_copy_clip_rectangle_list) X(cairo_copy_path) X(cairo_create)    \
    X(cairo_curve_to) X(cairo_destroy) X(cairo_fill) X(cairo_fill_preserve)                     \
    X(cairo_font_face_destroy) X(cairo_font_face_reference) X(cairo_font_face_set_user_data)    \
    X(cairo_font_face_status) X(cairo_font_options_create) X(cairo_font_options_destroy)        \
    X(cairo_font_options_set_antialias) X(cairo_font_options_set_hint_metrics)                  \
    X(cairo_font_options_set_hint_style) X(cairo_ft_font_face_create_for_ft_face)               \
    X(cairo_ft_font_face_set_synthesize) X(cairo_get_font_matrix) X(cairo_get_line_width)       \
    X(cairo_get_matrix) X(cairo_get_operator) X(cairo_get_source) X(cairo_get_target)           \
    X(cairo_glyph_allocate) X(cairo_glyph_free) X(cairo_has_current_point)                      \
    X(cairo_identity_matrix) X(cairo_image_surface_create)                                      \
    X(cairo_image_surface_create_for_data) X(cairo_image_surface_create_from_png_stream)        \
    X(cairo_image_surface_get_data) X(cairo_image_surface_get_format)                           \
    X(cairo_image_surface_get_height) X(cairo_image_surface_get_stride)                         \
    X(cairo_image_surface_get_width) X(cairo_line_to) X(cairo_mask) X(cairo_mask_surface)       \
    X(cairo_matrix_init_rotate) X(cairo_matrix_init_scale) X(cairo_matrix_multiply)             \
    X(cairo_move_to) X(cairo_new_path) X(cairo_new_sub_path) X(cairo_paint) X(cairo_paint_with_alpha) \
    X(cairo_path_destroy) X(cairo_pattern_add_color_stop_rgb)                                   \
    X(cairo_pattern_create_for_surface) X(cairo_pattern_create_linear) X(cairo_pattern_destroy) \
    X(cairo_pattern_set_extend) X(cairo_pattern_set_filter) X(cairo_pdf_surface_create)         \
    X(cairo_pdf_surface_set_metadata) X(cairo_pdf_surface_set_size) X(cairo_rectangle)          \
    X(cairo_rectangle_list_destroy) X(cairo_region_contains_point)                              \
    X(cairo_region_contains_rectangle) X(cairo_region_copy) X(cairo_region_create)              \
    X(cairo_region_create_rectangle) X(cairo_region_destroy) X(cairo_region_equal)              \
    X(cairo_region_get_extents) X(cairo_region_get_rectangle) X(cairo_region_intersect)         \
    X(cairo_region_intersect_rectangle) X(cairo_region_is_empty) X(cairo_region_num_rectangles) \
    X(cairo_region_status) X(cairo_region_subtract) X(cairo_region_subtract_rectangle)          \
    X(cairo_region_translate) X(cairo_region_union) X(cairo_region_union_rectangle)             \
    X(cairo_rel_line_to) X(cairo_rel_move_to) X(cairo_reset_clip) X(cairo_restore)              \
    X(cairo_rotate) X(cairo_save) X(cairo_scale) X(cairo_set_antialias) X(cairo_set_dash)       \
    X(cairo_set_fill_rule) X(cairo_set_font_face) X(cairo_set_font_matrix)                      \
    X(cairo_set_font_options) X(cairo_set_font_size) X(cairo_set_line_cap)                      \
    X(cairo_set_line_join) X(cairo_set_line_width) X(cairo_set_matrix) X(cairo_set_miter_limit) \
    X(cairo_set_operator) X(cairo_set_source) X(cairo_set_source_rgb) X(cairo_set_source_rgba)  \
    X(cairo_set_source_surface) X(cairo_show_glyphs) X(cairo_status) X(cairo_status_to_string)  \
    X(cairo_stroke) X(cairo_surface_destroy) X(cairo_surface_finish) X(cairo_surface_flush)     \
    X(cairo_surface_get_device_scale) X(cairo_surface_get_type) X(cairo_surface_mark_dirty)     \
    X(cairo_surface_mark_dirty_rectangle) X(cairo_surface_reference)                            \
    X(cairo_surface_set_device_scale) X(cairo_surface_show_page) X(cairo_surface_status)        \
    X(cairo_translate)
VX_CAIRO_ENTRIES(VX_DECLARE_SHARED_LIBRARY_ENTRY)
#define VX_USE_CAIRO_ENTRY(name) using ::vexil::name;

// Opens cairo and resolves its entries on the first call (said once, naming the library, when
// that fails); true when they can be called.
bool LoadCairoLibrary();
// Why the load failed ("libcairo could not be loaded (<file>): <reason>"); empty otherwise.
const std::string& CairoLibraryFailure();

}  // namespace vexil
