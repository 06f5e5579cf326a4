/*
 * Classifies a tongue photograph by counting coloured pixels. The picture is decoded to RGB, each
 * pixel of its central part is turned into hue, saturation and value and put in at most one class,
 * and the class shares are compared with fixed thresholds to choose the words for colour, coating
 * and moisture.
 */
#include "tongue_analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <stb_image.h>

#include "http_support.h"

namespace velmora::cloud {
namespace {

struct Hsv {
    double h, s, v;  // hue in degrees, saturation and value from 0 to 1
};

Hsv to_hsv(unsigned char r8, unsigned char g8, unsigned char b8) {
    double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
    double max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
    double h = 0;
    // Grey pixels have no hue and stay at 0. Adding 6 before fmod keeps reds that lean to blue
    // positive: (255, 0, 51) has (g - b) / d = -0.2, so 5.8 * 60 = 348 degrees.
    if (d > 0) {
        if (max == r)
            h = 60 * std::fmod((g - b) / d + 6, 6);
        else if (max == g)
            h = 60 * ((b - r) / d + 2);
        else
            h = 60 * ((r - g) / d + 4);
    }
    return {h, max > 0 ? d / max : 0, max};
}

struct Counts {
    double total = 0, body = 0, purple = 0, white = 0, yellow = 0, dark = 0, glare = 0;
    double body_s = 0, body_v = 0;
};

}  // namespace

nlohmann::json analyze_tongue(const std::string& image_bytes) {
    int width = 0, height = 0, channels = 0;
    // Asking for 3 channels makes every pixel three bytes whatever the picture holds, which the
    // indexing below counts on.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(image_bytes.data()),
                              static_cast<int>(image_bytes.size()), &width, &height, &channels, 3),
        stbi_image_free);
    if (!pixels) invalid("The image could not be read as a picture");

    Counts c;
    // A fifth is cut from each edge: 1000 by 500 pixels leaves x 200 to 799 and y 100 to 399. The
    // classes are tried in order and the first match wins, so a dark pixel is not weighed by hue.
    for (int y = height / 5; y < height - height / 5; ++y) {
        for (int x = width / 5; x < width - width / 5; ++x) {
            const stbi_uc* p = pixels.get() + (static_cast<size_t>(y) * width + x) * 3;
            Hsv px = to_hsv(p[0], p[1], p[2]);
            c.total += 1;
            // Near-white specks are the light reflected by a wet surface; a coating is duller.
            if (px.v > 0.97 && px.s < 0.05)
                c.glare += 1;
            else if (px.v < 0.25)
                c.dark += 1;
            else if (px.s < 0.12 && px.v > 0.6)
                c.white += 1;
            else if (px.h >= 35 && px.h <= 70 && px.s >= 0.22)
                c.yellow += 1;
            else if (px.h >= 260 && px.h < 335 && px.s >= 0.15)
                c.purple += 1;
            else if ((px.h < 35 || px.h >= 335) && px.s >= 0.1) {
                c.body += 1;
                // Summed for body pixels alone, so coating and glare do not shift the averages
                // that pick the body colour.
                c.body_s += px.s;
                c.body_v += px.v;
            }
        }
    }
    if (c.total == 0) invalid("The image is too small to analyse");

    double coated = (c.white + c.yellow) / c.total;
    // Dark pixels decide first, then too little coating. A tie between yellow and white counts as
    // white. White 0.30 and yellow 0.10 make 0.40, over 0.35, hence 白厚.
    std::string coating = c.dark / c.total > 0.3 ? "灰黑"
                          : coated < 0.05        ? "无苔"
                          : c.yellow > c.white   ? (coated > 0.35 ? "黄厚" : "黄")
                                                 : (coated > 0.35 ? "白厚" : "薄白");

    std::string color = "淡红";
    if (c.purple > c.body * 0.5 && c.purple / c.total > 0.1)
        color = "紫";
    else if (c.body > 0) {
        double s = c.body_s / c.body, v = c.body_v / c.body;
        // Brightness is tested before saturation: a mean v of 0.4 gives 深红 even with s at 0.7.
        color = v < 0.45 ? "深红" : s < 0.3 ? "淡白" : s > 0.6 ? "红" : "淡红";
    }

    double glare = c.glare / c.total;
    std::string moisture = glare > 0.04 ? "润" : glare < 0.002 ? "燥" : "适中";

    // How much of the centre looked like tongue at all: body, coating or purple.
    double usable = (c.body + c.purple + c.white + c.yellow) / c.total;
    return {{"color", color},
            {"coating", coating},
            {"moisture", moisture},
            {"confidence", std::round(std::clamp(usable, 0.0, 1.0) * 100) / 100},
            {"width", width},
            {"height", height}};
}

}  // namespace velmora::cloud
