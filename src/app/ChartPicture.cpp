#include "app/ChartPicture.h"

namespace velmora {

ChartPicture::ChartPicture(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    // A label asks for its pixmap's size, which a picture scaled to the label would only feed.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void ChartPicture::setPicture(const QPixmap& picture) {
    picture_ = picture;
    fit();
}

void ChartPicture::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ChartPicture::fit() {
    setPixmap(picture_.isNull() || size().isEmpty()
                  ? QPixmap()
                  : picture_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace velmora
