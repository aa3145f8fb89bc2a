// The main window at any size: the layout as drawn, grown as a whole; the pictures and the text
// with it; the size kept for the next start.

#include "ShellTestSupport.h"
#include "shell/ShellSettingKeys.h"

#include <QLabel>
#include <QScreen>
#include <QToolBar>

#include <cmath>
#include <map>

namespace {

using namespace shelltest;

// The window's pictures lie one above the other and the top one is seen: a widget, or one it
// lies in, hidden whole under a sibling raised above it is not seen.
bool covered(const QWidget *widget, const QWidget *window)
{
    // The widget must lie inside the window, or the climb runs past the last parent. Each step
    // compares siblings of one parent, whose geometries share its coordinates.
    for (; widget != window; widget = widget->parentWidget()) {
        const QObjectList &siblings = widget->parentWidget()->children();
        // Qt keeps children in stacking order and raise() moves one to the end, so those after
        // this index lie above it.
        for (qsizetype k = siblings.indexOf(widget) + 1; k < siblings.size(); ++k) {
            const auto *above = qobject_cast<const QWidget *>(siblings.at(k));
            // One sibling has to cover the whole rectangle; two that cover half each do not count.
            if (above != nullptr && above->isVisibleTo(window)
                && above->geometry().contains(widget->geometry())) {
                return true;
            }
        }
    }
    return false;
}

// What a person sees of the window: each shown widget that holds no shown widget of its own.
std::vector<QWidget *> shownControls(QWidget *window)
{
    std::vector<QWidget *> shown;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // isVisibleTo asks whether the widget would show once the window does, so this also works
        // on a window not yet shown.
        if (!widget->isVisibleTo(window) || widget->size().isEmpty() || widget->isWindow()
            || covered(widget, window)) {
            continue;
        }
        bool holdsOthers = false;
        for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            holdsOthers = holdsOthers || (child->isVisibleTo(window) && !child->size().isEmpty());
        }
        if (!holdsOthers) {
            shown.push_back(widget);
        }
    }
    return shown;
}

// mapTo adds up the offsets of all parents between, while geometry() is relative to the direct
// parent.
QRect inWindow(const QWidget *control, const QWidget *window)
{
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

std::string nameOf(const QWidget *control)
{
    const QString name = control->objectName();
    return (name.isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : name)
        .toStdString();
}

// factor is the smaller of width / 640 and height / 480. For 1280 x 720 these are 2 and 1.5, so
// the design is drawn 960 x 720 and (1280 - 960) / 2 = 160 pixels stay free on the left.
struct Scale
{
    qreal factor;
    QSize window;
    // A window of another shape shows the design as large as fits, in its middle.
    QPoint offset;
};

// SetUp measures the window as it first opens, and the test compares the resized window with that.
// The maps are keyed by widget pointers, so they hold just for the window loaded there.
class Scaling : public WindowFixture, public ::testing::WithParamInterface<Scale>
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        load();
        QCoreApplication::processEvents();
        for (QWidget *control : shownControls(window.get())) {
            designPlaces[control] = inWindow(control, window.get());
            // Marks a widget that was given a font of its own; one that merely inherits is left
            // out.
            if (control->testAttribute(Qt::WA_SetFont)) {
                designFonts[control] = control->font().pointSizeF();
            }
        }
    }

    std::map<QWidget *, QRect> designPlaces;
    std::map<QWidget *, qreal> designFonts;
};

TEST_P(Scaling, EveryControlKeepsItsPlaceTimesTheScaleInsideTheWindowAndApartFromTheOthers)
{
    const Scale scale = GetParam();
    window->resize(scale.window);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->size(), scale.window);

    const std::vector<QWidget *> controls = shownControls(window.get());
    // With each control looked up through at() below, equal counts mean that the same set is
    // shown.
    ASSERT_EQ(controls.size(), designPlaces.size()) << "the same controls show at every size";
    // A pixel either way is allowed for rounding: a left edge of 5 at 1.5 falls on 7.5.
    const auto near = [](int a, qreal b) { return std::abs(a - b) <= 1.0; };
    for (QWidget *control : controls) {
        SCOPED_TRACE(nameOf(control));
        const QRect place = inWindow(control, window.get());
        EXPECT_TRUE(window->rect().contains(place)) << "outside the window";
        const QRect design = designPlaces.at(control);
        EXPECT_TRUE(near(place.left(), design.left() * scale.factor + scale.offset.x())
                    && near(place.top(), design.top() * scale.factor + scale.offset.y())
                    && near(place.width(), design.width() * scale.factor)
                    && near(place.height(), design.height() * scale.factor))
            << "design " << design.x() << ',' << design.y() << ' ' << design.width() << 'x'
            << design.height() << ", now " << place.x() << ',' << place.y() << ' ' << place.width()
            << 'x' << place.height();
        if (designFonts.contains(control)) {
            EXPECT_NEAR(control->font().pointSizeF(), designFonts.at(control) * scale.factor, 0.6)
                << "text at the scaled size";
        }
        const QVariant pictureScale = control->property("pictureScale");
        if (pictureScale.isValid()) {
            EXPECT_DOUBLE_EQ(pictureScale.toDouble(), scale.factor) << "pictures at the scale";
        }
        for (QWidget *other : controls) {
            if (other != control) {
                EXPECT_FALSE(place.intersects(inWindow(other, window.get())))
                    << "overlaps " << nameOf(other);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Scaling,
                         ::testing::Values(Scale {1.0, QSize(640, 480), {}},
                                           Scale {1.5, QSize(960, 720), {}},
                                           Scale {2.0, QSize(1280, 960), {}},
                                           Scale {1.5, QSize(1280, 720), {160, 0}}),
                         [](const auto &info) {
                             // Test names may hold letters, digits and underscores, so the factor
                             // loses its point: 1.5 in 960 x 720 becomes Times15In960x720. The
                             // window size keeps the two cases of 1.5 apart.
                             return "Times" + std::to_string(int(info.param.factor * 10)) + "In"
                                 + std::to_string(info.param.window.width()) + "x"
                                 + std::to_string(info.param.window.height());
                         });

using RememberedSize = WindowFixture;

TEST_F(RememberedSize, TheWindowOpensAtTheSizeItClosedAtAndNeverLargerThanTheScreen)
{
    load();
    EXPECT_EQ(window->size(), QSize(640, 480)) << "the design size at the first start";
    EXPECT_EQ(window->minimumSize(), QSize(640, 480));
    window->resize(720, 540);
    window->close();
    load();
    EXPECT_EQ(window->size(), QSize(720, 540));

    // Closing while maximised must keep 720 x 540 as the normal size instead of the screen's.
    window->showMaximized();
    window->close();
    load();
    EXPECT_TRUE(window->isMaximized()) << "maximised again";
    window->showNormal();
    EXPECT_EQ(window->size(), QSize(720, 540)) << "and back to the size it had before";

    // The last close stored a maximised window; this is cleared so that width and height decide
    // the size.
    settings.saveBool(ShellSettingKeys::WindowMaximised, false);
    settings.saveInt(ShellSettingKeys::WindowWidth, 5000);
    settings.saveInt(ShellSettingKeys::WindowHeight, 4000);
    load();
    // Holds where the available area is smaller than 5000 x 4000 both ways; each side is then cut
    // to it.
    EXPECT_EQ(window->size(), window->screen()->availableGeometry().size());
}

} // namespace
