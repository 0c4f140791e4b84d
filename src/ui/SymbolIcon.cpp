/*
 * Renders SVG files into pixmaps at device-pixel size, optionally recoloured, and caches each
 * result in QPixmapCache. The cache key combines kind, name, pixel size and colour. Paths are
 * resolved against the directory set by setResourcesDirectory, which is empty until the first
 * call. Symbols are read from its "symbols" folder; icons and template icons are read from
 * "icons". Tinting gives every pixel the tint colour, with an alpha that grows with the pixel's
 * coverage and darkness.
 */
#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <functional>
#include <utility>

namespace orvane::ui {

namespace {

QSize devicePixels(QSize size, qreal devicePixelRatio)
{
    // Rounds to the nearest pixel; for example, 16×16 at a ratio of 1.5 gives 24×24.
    return {static_cast<int>(std::lround(size.width() * devicePixelRatio)),
            static_cast<int>(std::lround(size.height() * devicePixelRatio))};
}

// The template rule: how much ink a pixel of the drawing leaves, from its coverage and how dark
// it is (black is all ink, white none).
int inkOf(QRgb pixel)
{
    const int alpha = qAlpha(pixel);
    if (alpha == 0) return 0;
    // The grey level must come from the unpremultiplied colour. Example: mid grey (128) at alpha
    // 128 leaves 128·(255−128)/255 = 63 of ink; opaque black leaves 255; opaque white leaves 0.
    const QRgb plain = qUnpremultiply(pixel);
    return alpha * (255 - qGray(plain)) / 255;
}

void tint(QImage& image, const QColor& color)
{
    const QRgb ink = color.rgba();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The ink is scaled by the tint's own alpha, the colour is replaced by the tint, and
            // the pixel is premultiplied again to match the image format.
            const int alpha = inkOf(line[x]) * qAlpha(ink) / 255;
            line[x] = qPremultiply(qRgba(qRed(ink), qGreen(ink), qBlue(ink), alpha));
        }
    }
}

QPixmap cached(const QString& key, const std::function<QImage()>& make, qreal devicePixelRatio)
{
    QPixmap pixmap;
    // The pixel size is part of the key, so each device-pixel ratio gets its own entry. A miss
    // renders and inserts; a hit skips rendering.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap::fromImage(make());
        QPixmapCache::insert(key, pixmap);
    }
    // Set on every return so the pixmap is drawn at its logical size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

std::filesystem::path& resources()
{
    // Function-local so it exists before any setter call, and is empty until set.
    static std::filesystem::path directory;
    return directory;
}

// An invalid colour is written as "own", which separates untinted renderings from tinted ones of
// the same file and size.
QString cacheKey(std::string_view kind, std::string_view name, QSize pixels, const QColor& color)
{
    return QStringLiteral("orvane/%1/%2/%3x%4/%5")
        .arg(QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size())),
             QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(color.isValid() ? color.name(QColor::HexArgb) : QStringLiteral("own"));
}

} // namespace

void SymbolIcon::setResourcesDirectory(std::filesystem::path directory)
{
    resources() = std::move(directory);
}

std::filesystem::path SymbolIcon::symbolFile(std::string_view name)
{
    return resources() / "symbols" / (std::string(name) + ".svg");
}

std::filesystem::path SymbolIcon::iconFile(std::string_view name)
{
    return resources() / "icons" / (std::string(name) + ".svg");
}

QImage SymbolIcon::render(const std::filesystem::path& file, QSize size, const QColor& tintColor)
{
    // An empty size or an unreadable file gives a fully transparent image of the requested size,
    // never a failure.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size.isEmpty()) return image;
    QSvgRenderer renderer(QString::fromStdString(file.string()));
    if (!renderer.isValid()) return image;

    QSizeF fitted = renderer.viewBoxF().size();
    // Without a usable view box, the drawing fills the whole image.
    if (fitted.isEmpty()) fitted = QSizeF(size);
    // Fits inside the image while keeping the aspect ratio, then centres it. For example, a 20×10
    // view box in a 24×24 image gives a 24×12 target starting at y 6.
    fitted.scale(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    {
        // The painter is scoped so painting ends before tint changes the pixels.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, target);
    }
    if (tintColor.isValid()) tint(image, tintColor);
    return image;
}

QPixmap SymbolIcon::symbol(std::string_view name, int side, const QColor& color, qreal devicePixelRatio)
{
    const QSize pixels = devicePixels(QSize(side, side), devicePixelRatio);
    return cached(
        cacheKey("symbol", name, pixels, color), [&] { return render(symbolFile(name), pixels, color); },
        devicePixelRatio);
}

QPixmap SymbolIcon::icon(std::string_view name, QSize size, qreal devicePixelRatio)
{
    const QSize pixels = devicePixels(size, devicePixelRatio);
    // Passes an invalid colour, so icons keep their own colours and share the "own" cache key.
    return cached(
        cacheKey("icon", name, pixels, QColor()), [&] { return render(iconFile(name), pixels, QColor()); },
        devicePixelRatio);
}

// Reads from the icons folder like icon(), but applies the tint like symbol().
QPixmap SymbolIcon::templateIcon(std::string_view name, QSize size, const QColor& color, qreal devicePixelRatio)
{
    const QSize pixels = devicePixels(size, devicePixelRatio);
    return cached(
        cacheKey("template", name, pixels, color), [&] { return render(iconFile(name), pixels, color); },
        devicePixelRatio);
}

} // namespace orvane::ui
