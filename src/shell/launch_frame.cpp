#include "shell/launch_frame.h"

#include <cmath>

namespace velmora {
namespace {

// The colours and sizes of ui/index.html's first frame: a 44 px mark drawn on a 64-unit grid,
// 0.7rem apart from the name, set in 1.6rem semibold serif, the two centred together. The page's
// stylesheet (ui/shell/theme.css) makes a rem 14 px.
constexpr double kRem = 14;
constexpr double kMarkSize = 44;
constexpr double kGap = 0.7 * kRem;
constexpr double kFontPixels = 1.6 * kRem;
constexpr double kFullTurn = 2 * M_PI;

void set_colour(cairo_t* cr, unsigned rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                         (rgb & 0xff) / 255.0);
}

void draw_mark(cairo_t* cr) {
    cairo_scale(cr, kMarkSize / 64, kMarkSize / 64);
    cairo_arc(cr, 32, 32, 30, 0, kFullTurn);
    set_colour(cr, 0xfaf6ee);
    cairo_fill_preserve(cr);
    set_colour(cr, 0x1a2e2a);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // The dark half: the right half of the disc, with the lower small circle's left half added
    // and the upper one's right half taken out.
    cairo_arc(cr, 32, 32, 30, -M_PI / 2, M_PI / 2);
    cairo_arc(cr, 32, 47, 15, M_PI / 2, 3 * M_PI / 2);
    cairo_arc_negative(cr, 32, 17, 15, M_PI / 2, -M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, 32, 17, 4.5, 0, kFullTurn);
    set_colour(cr, 0xfaf6ee);
    cairo_fill(cr);
    cairo_arc(cr, 32, 47, 4.5, 0, kFullTurn);
    set_colour(cr, 0xa83728);
    cairo_fill(cr);
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer) {
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    set_colour(cr, 0xf5efe4);
    cairo_paint(cr);

    PangoLayout* name = gtk_widget_create_pango_layout(widget, "Velmora");
    PangoFontDescription* font = pango_font_description_from_string(
        "Noto Serif SC, Noto Serif CJK SC, Source Han Serif SC, serif");
    pango_font_description_set_weight(font, PANGO_WEIGHT_SEMIBOLD);
    pango_font_description_set_absolute_size(font, kFontPixels * PANGO_SCALE);
    pango_layout_set_font_description(name, font);
    pango_font_description_free(font);
    int name_width = 0, name_height = 0;
    pango_layout_get_pixel_size(name, &name_width, &name_height);

    const double left = std::round((width - (kMarkSize + kGap + name_width)) / 2);
    cairo_save(cr);
    cairo_translate(cr, left, std::round((height - kMarkSize) / 2));
    draw_mark(cr);
    cairo_restore(cr);
    set_colour(cr, 0x1a2e2a);
    cairo_move_to(cr, left + kMarkSize + kGap, std::round((height - name_height) / 2));
    pango_cairo_show_layout(cr, name);
    g_object_unref(name);
    return TRUE;
}

}  // namespace

GtkWidget* make_launch_frame() {
    GtkWidget* frame = gtk_drawing_area_new();
    g_signal_connect(frame, "draw", G_CALLBACK(on_draw), nullptr);
    return frame;
}

}  // namespace velmora
