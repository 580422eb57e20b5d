/*
 * Draws a looping picture of a sheet flying between two folders, and the frameless window that
 * shows it under a title and a detail line. A timer drives the picture: a tick advances the frame
 * number, announces it and schedules a paint, and the paint works out the scene from that number
 * and the widget's size. Begin fills the labels, shows the window and starts the timer; End stops
 * the timer and closes the window. Ticks arrive through the event loop, so the picture moves only
 * while events are processed, whereas label changes are painted at once.
 */
#include "shell/frm_Anime.h"

#include "shell/Chrome.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

// ---------------------------------------------------------------------------
// TCopyAnimation

TCopyAnimation::TCopyAnimation(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    timer_->setInterval(FrameInterval);
    connect(timer_, &QTimer::timeout, this, &TCopyAnimation::nextFrame);
    setMinimumSize(272, 40);
}

void TCopyAnimation::play() {
    frame_ = 0;
    // Frame 0 is announced here because the timer's first tick already moves on to frame 1.
    emit frameChanged(frame_);
    update();
    timer_->start();
}

void TCopyAnimation::stop() { timer_->stop(); }

bool TCopyAnimation::isPlaying() const { return timer_->isActive(); }

void TCopyAnimation::nextFrame() {
    // Frame 34 is followed by (34 + 1) % 35 = 0, so one loop takes 35 * 50 ms = 1.75 s.
    frame_ = (frame_ + 1) % FrameCount;
    emit frameChanged(frame_);
    update();
}

namespace {

// The back is painted first and the flap over it, so the flap hides the lower part of the back. An
// open flap's upper right corner reaches 5 pixels past `r`.
void paintFolder(QPainter& p, const QRectF& r, bool open) {
    const QColor body(0xF2, 0xC9, 0x4C), edge(0x9C, 0x74, 0x10), back(0xE0, 0xAE, 0x2A);
    p.setPen(QPen(edge, 1));
    // Back with its tab.
    QPainterPath tab;
    tab.moveTo(r.left(), r.top() + 4);
    tab.lineTo(r.left() + 3, r.top());
    tab.lineTo(r.left() + r.width() * 0.4, r.top());
    tab.lineTo(r.left() + r.width() * 0.4 + 3, r.top() + 4);
    tab.lineTo(r.right(), r.top() + 4);
    tab.lineTo(r.right(), r.bottom());
    tab.lineTo(r.left(), r.bottom());
    tab.closeSubpath();
    p.setBrush(back);
    p.drawPath(tab);
    // Front flap: tilted back when open, so the sheet can go in or out.
    QPolygonF front;
    // For a folder 30 pixels high, an open flap starts 30 * 0.35 = 10.5 pixels lower, at 18.5
    // below the top instead of 8. Both upper corners also move 5 pixels right, which gives the
    // slant.
    const qreal lift = open ? r.height() * 0.35 : 0;
    front << QPointF(r.left() + (open ? 5 : 0), r.top() + 8 + lift)
          << QPointF(r.right() + (open ? 5 : 0), r.top() + 8 + lift) << QPointF(r.right(), r.bottom())
          << QPointF(r.left(), r.bottom());
    p.setBrush(body);
    p.drawPolygon(front);
}

// Draws around the origin after moving it to `centre`, so the rotation turns the sheet about its
// own middle. save and restore keep the shift and the angle away from later painting.
void paintSheet(QPainter& p, const QPointF& centre, qreal angle) {
    p.save();
    p.translate(centre);
    p.rotate(angle);
    const QRectF sheet(-7, -9, 14, 18);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(-4, -5 + i * 4), QPointF(4, -5 + i * 4));
    p.restore();
}

}  // namespace

void TCopyAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = 272, h = height();
    const qreal x0 = (width() - w) / 2;
    const qreal folderW = 44, folderH = 30;
    const qreal baseY = h - 4;
    const QRectF source(x0 + 16, baseY - folderH, folderW, folderH);
    const QRectF target(x0 + w - 16 - folderW, baseY - folderH, folderW, folderH);

    paintFolder(p, source, true);
    paintFolder(p, target, true);

    // The sheet leaves the source folder, flies along an arc and drops into
    // the target; the last frames show both folders without it.
    constexpr int flightFrames = FrameCount - 5;
    if (frame_ < flightFrames) {
        // Frames 0 to 29 fly, 30 to 34 show no sheet. Dividing by 29, not 30, makes t exactly 1 on
        // the last flight frame, so the sheet gets all the way to `to`.
        const qreal t = qreal(frame_) / (flightFrames - 1);
        const QPointF from = source.center() + QPointF(0, -6);
        const QPointF to = target.center() + QPointF(0, -6);
        const qreal arc = std::min<qreal>(h - 14, 40);
        // A straight line minus a parabola: 4 * t * (1 - t) is 0 at both ends and 1 at t = 0.5, so
        // the sheet is lifted by the full `arc` halfway. It is subtracted because y grows
        // downwards.
        const QPointF at(from.x() + (to.x() - from.x()) * t,
                         from.y() + (to.y() - from.y()) * t - arc * 4 * t * (1 - t));
        paintSheet(p, at, -30 + 60 * t);
    }
}

// ---------------------------------------------------------------------------
// TfrmAnime

TfrmAnime::TfrmAnime(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmAnime"));
    setFixedSize(402, 97);

    // Lowered outer bevel around a raised inner one.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    auto* inner = new QFrame(Panel1);
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    inner->setLineWidth(1);
    auto* outerLayout = new QVBoxLayout(Panel1);
    outerLayout->setContentsMargins(1, 1, 1, 1);
    outerLayout->addWidget(inner);

    lblTitle = new QLabel(inner);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(shell::productFont(19));
    lblTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette blue = lblTitle->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblTitle->setPalette(blue);

    lblSyori = new QLabel(inner);
    lblSyori->setObjectName(QStringLiteral("lblSyori"));
    lblSyori->setFont(shell::productFont(13));
    lblSyori->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette black = lblSyori->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblSyori->setPalette(black);

    anmCopy = new TCopyAnimation(inner);
    anmCopy->setObjectName(QStringLiteral("anmCopy"));

    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(6, 3, 6, 2);
    layout->setSpacing(1);
    layout->addWidget(lblTitle);
    layout->addWidget(lblSyori);
    layout->addWidget(anmCopy, 1);

    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(Panel1);
}

TfrmAnime::~TfrmAnime() = default;

void TfrmAnime::showEvent(QShowEvent* event) {
    shell::centreOnScreen(*this);
    QWidget::showEvent(event);
}

void TfrmAnime::StartAnimation() { anmCopy->play(); }

void TfrmAnime::StopAnimation() { anmCopy->stop(); }

// repaint() paints before it returns, so the text is visible even when the caller goes straight
// into blocking work.
void TfrmAnime::SetDetail(const QString& text) {
    lblSyori->setText(text);
    repaint();
}

void TfrmAnime::SetTitle(const QString& text) {
    lblTitle->setText(text);
    repaint();
}

// Both labels are set before show(), so no text of an earlier run appears under the new title.
void TfrmAnime::Begin(const QString& title) {
    lblTitle->setText(title);
    lblSyori->setText(QString());
    show();
    repaint();
    StartAnimation();
}

// close() only hides the window, since delete-on-close is not set here; Begin can show it again.
void TfrmAnime::End() noexcept {
    StopAnimation();
    close();
}
