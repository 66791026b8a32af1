#pragma once

#include <QLabel>
#include <QPixmap>

namespace velmora {

/// A picture drawn as large as the place it is given allows, its proportions kept. The layout gives
/// it its place; the picture never asks for one.
class ChartPicture : public QLabel {
    Q_OBJECT
public:
    explicit ChartPicture(QWidget* parent = nullptr);

    /// Shows `picture`; a null one shows nothing.
    void setPicture(const QPixmap& picture);
    /// The picture at its own size.
    const QPixmap& picture() const { return picture_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QPixmap picture_;
};

} // namespace velmora
