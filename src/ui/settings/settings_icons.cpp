/*
 * Draws the line icons of the settings pages from code, with no image files. A switch builds one
 * QPainterPath per icon in grid units, and paintSettingsIcon() maps that grid onto the target box,
 * sets the pen and strokes the path. settingsQIcon() runs the same drawing into a pixmap for
 * places that need a QIcon. The path code sets no colour, width or scale itself, so it depends on
 * the painter state prepared by its caller.
 */
#include "ui/settings/settings_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace fenk::ui::settings {
namespace {

// Every icon is drawn on a 24 x 24 grid and scaled into its box.
void settingsIconPath(QPainter& p, SettingsIcon icon) {
    // All strokes of an icon go into this one path. moveTo() starts a new stroke without drawing,
    // so each gap in an icon is a moveTo(). A value without a case would leave the path empty and
    // draw nothing.
    QPainterPath path;
    switch (icon) {
    // The lower arrow is the upper one turned by 180 degrees about (12, 12): its tip (19, 8)
    // becomes (5, 16). Move both together.
    case SettingsIcon::swapArrows:
        path.moveTo(4, 8); path.lineTo(19, 8); path.moveTo(15, 4); path.lineTo(19, 8);
        path.lineTo(15, 12); path.moveTo(20, 16); path.lineTo(5, 16); path.moveTo(9, 12);
        path.lineTo(5, 16); path.lineTo(9, 20);
        break;
    // Each side is a curve whose control point lies close to the star's centre, which bends the
    // sides inward and leaves four sharp tips. The large star is centred at (10, 11), the small
    // one at (18, 18).
    case SettingsIcon::sparkles:
        path.moveTo(10, 3); path.quadTo(11, 10, 17, 11); path.quadTo(11, 12, 10, 19);
        path.quadTo(9, 12, 3, 11); path.quadTo(9, 10, 10, 3);
        path.moveTo(18, 14); path.quadTo(18.5, 17.5, 21, 18); path.quadTo(18.5, 18.5, 18, 21);
        path.quadTo(17.5, 18.5, 15, 18); path.quadTo(17.5, 17.5, 18, 14);
        break;
    case SettingsIcon::starOutline: {
        QPolygonF star;
        // Ten corners, 36 degrees apart, alternate between the outer radius 9.5 and the inner 4.2.
        // The start angle of -90 degrees points up because y grows downwards: i = 0 gives (12, 3)
        // and i = 5 gives the inner corner (12, 16.7).
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 4.2 : 9.5;
            const double a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
        }
        path.addPolygon(star);
        // addPolygon() leaves the outline open, so the side from the last corner back to the first
        // has to be added.
        path.closeSubpath();
        break;
    }
    // The two halves mirror each other about x = 12; the outline ends at (12, 6), from where the
    // last line draws the spine.
    case SettingsIcon::openBook:
        path.moveTo(12, 6); path.quadTo(7, 3.5, 3, 5); path.lineTo(3, 19); path.quadTo(7, 17.5, 12, 20);
        path.quadTo(17, 17.5, 21, 19); path.lineTo(21, 5); path.quadTo(17, 3.5, 12, 6); path.lineTo(12, 20);
        break;
    case SettingsIcon::padlock:
        path.addRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        // The arc starts at 180 degrees of its box, which is the current point (8, 8), so no
        // joining line appears. The negative sweep runs clockwise over the top to (16, 8).
        path.moveTo(8, 11); path.lineTo(8, 8); path.arcTo(QRectF(8, 4, 8, 8), 180, -180); path.lineTo(16, 11);
        break;
    // Both halves mirror each other about x = 12, so a change to one control point needs its
    // partner changed: 2 pairs with 22, and 7.5 with 16.5.
    case SettingsIcon::heartOutline:
        path.moveTo(12, 20); path.cubicTo(2, 13, 2, 5, 7.5, 5); path.cubicTo(10, 5, 11.5, 7, 12, 8);
        path.cubicTo(12.5, 7, 14, 5, 16.5, 5); path.cubicTo(22, 5, 22, 13, 12, 20);
        break;
    case SettingsIcon::shield:
    case SettingsIcon::verifiedUser:
        path.moveTo(12, 3); path.lineTo(19, 6); path.lineTo(19, 11); path.cubicTo(19, 16, 16, 19.5, 12, 21);
        path.cubicTo(8, 19.5, 5, 16, 5, 11); path.lineTo(5, 6); path.closeSubpath();
        // closeSubpath() resets the current point to (0, 0), so the tick must begin with moveTo(),
        // or a line would run in from the corner of the grid. The same holds for the other icons
        // that go on drawing after closing an outline.
        if (icon == SettingsIcon::verifiedUser) { path.moveTo(8.5, 12); path.lineTo(11, 14.5); path.lineTo(15.5, 9.5); }
        break;
    case SettingsIcon::bell:
        path.moveTo(6, 17); path.lineTo(6, 11); path.cubicTo(6, 7, 8.5, 5, 12, 5); path.cubicTo(15.5, 5, 18, 7, 18, 11);
        path.lineTo(18, 17); path.lineTo(20, 18); path.lineTo(4, 18); path.lineTo(6, 17);
        path.moveTo(10, 21); path.lineTo(14, 21); path.moveTo(12, 3); path.lineTo(12, 5);
        break;
    case SettingsIcon::translate:
        path.moveTo(3, 6); path.lineTo(13, 6); path.moveTo(8, 4); path.lineTo(8, 6);
        path.moveTo(11, 6); path.quadTo(9, 12, 4, 15); path.moveTo(6, 9); path.quadTo(8, 13, 12, 15);
        // The crossbar is fitted between the legs: at y = 17.5 they are at about 13.4 and 18.6,
        // and the bar runs from 13.5 to 18.5.
        path.moveTo(12, 21); path.lineTo(16, 11); path.lineTo(20, 21); path.moveTo(13.5, 17.5); path.lineTo(18.5, 17.5);
        break;
    case SettingsIcon::chatBubble:
        path.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        path.moveTo(8, 17); path.lineTo(7, 21); path.lineTo(12, 17);
        break;
    case SettingsIcon::weekColumns:
        path.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        // The dividers at 9 and 15 split the frame, 3 to 21, into three columns of 6.
        path.moveTo(9, 5); path.lineTo(9, 19); path.moveTo(15, 5); path.lineTo(15, 19);
        break;
    case SettingsIcon::supportAgent:
        path.addEllipse(QPointF(12, 11), 4, 4.5);
        path.moveTo(5, 13); path.lineTo(5, 10); path.cubicTo(5, 5.5, 8, 3, 12, 3); path.cubicTo(16, 3, 19, 5.5, 19, 10);
        path.lineTo(19, 13); path.quadTo(19, 17, 14, 17.5);
        path.moveTo(5, 21); path.quadTo(6, 17, 9, 16.5); path.moveTo(19, 21); path.quadTo(18, 18.5, 16.5, 17.5);
        break;
    case SettingsIcon::info:
        path.addEllipse(QPointF(12, 12), 9, 9);
        // The dot is a line only 0.5 long; the round caps of the pen make it a dot. With flat caps
        // it would be a thin dash.
        path.moveTo(12, 11); path.lineTo(12, 17); path.moveTo(12, 7.5); path.lineTo(12, 8);
        break;
    case SettingsIcon::nameBadge:
        path.addRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
        path.addEllipse(QPointF(8.5, 11.5), 2, 2); path.moveTo(5.5, 16.5); path.quadTo(8.5, 13, 11.5, 16.5);
        path.moveTo(14, 10.5); path.lineTo(18, 10.5); path.moveTo(14, 14); path.lineTo(18, 14);
        break;
    case SettingsIcon::atSign:
        path.addEllipse(QPointF(12, 12), 3.5, 3.5);
        path.moveTo(15.5, 9); path.lineTo(15.5, 13.5); path.quadTo(15.5, 16, 18, 16); path.quadTo(21, 16, 21, 12);
        // The tail ends at (21, 12), which is 0 degrees on this circle, so the arc joins on
        // without a step. It runs 320 degrees counter-clockwise and leaves a 40 degree gap at the
        // lower right.
        path.arcTo(QRectF(3, 3, 18, 18), 0, 320);
        break;
    case SettingsIcon::mail:
        path.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        path.moveTo(3.5, 6); path.lineTo(12, 13); path.lineTo(20.5, 6);
        break;
    case SettingsIcon::phone:
        path.addRoundedRect(QRectF(7, 2.5, 10, 19), 2.5, 2.5);
        path.moveTo(11, 18.5); path.lineTo(13, 18.5);
        break;
    case SettingsIcon::camera:
        path.moveTo(3, 8); path.lineTo(7, 8); path.lineTo(9, 5); path.lineTo(15, 5); path.lineTo(17, 8);
        path.lineTo(21, 8); path.lineTo(21, 19); path.lineTo(3, 19); path.closeSubpath();
        path.addEllipse(QPointF(12, 13), 3.5, 3.5);
        break;
    case SettingsIcon::qrCode:
        path.addRect(QRectF(3, 3, 7, 7)); path.addRect(QRectF(14, 3, 7, 7)); path.addRect(QRectF(3, 14, 7, 7));
        // The inner squares sit 2.5 inside the outer ones: 3 + 2.5 = 5.5, and 7.5 + 2.5 = 10.
        path.addRect(QRectF(5.5, 5.5, 2, 2)); path.addRect(QRectF(16.5, 5.5, 2, 2)); path.addRect(QRectF(5.5, 16.5, 2, 2));
        path.moveTo(14, 14); path.lineTo(17, 14); path.moveTo(20, 14); path.lineTo(21, 14);
        path.moveTo(14, 17); path.lineTo(14, 21); path.moveTo(17, 17); path.lineTo(21, 17); path.lineTo(21, 21);
        path.moveTo(17, 21); path.lineTo(18, 21);
        break;
    case SettingsIcon::edit:
        path.moveTo(4, 20); path.lineTo(5, 15.5); path.lineTo(15.5, 5); path.lineTo(19, 8.5); path.lineTo(8.5, 19);
        path.closeSubpath(); path.moveTo(13, 7.5); path.lineTo(16.5, 11);
        break;
    case SettingsIcon::share:
        path.addEllipse(QPointF(18, 5.5), 2.5, 2.5); path.addEllipse(QPointF(6, 12), 2.5, 2.5);
        path.addEllipse(QPointF(18, 18.5), 2.5, 2.5);
        // The lines stop at the rims of the circles, about 2.5 from each centre. Nothing is
        // filled, so lines drawn to the centres would show inside the circles.
        path.moveTo(8.2, 10.8); path.lineTo(15.8, 6.7); path.moveTo(8.2, 13.2); path.lineTo(15.8, 17.3);
        break;
    case SettingsIcon::scan:
        path.moveTo(3, 8); path.lineTo(3, 3); path.lineTo(8, 3); path.moveTo(16, 3); path.lineTo(21, 3); path.lineTo(21, 8);
        path.moveTo(21, 16); path.lineTo(21, 21); path.lineTo(16, 21); path.moveTo(8, 21); path.lineTo(3, 21); path.lineTo(3, 16);
        path.moveTo(6, 12); path.lineTo(18, 12);
        break;
    case SettingsIcon::update:
    case SettingsIcon::history:
        // arcMoveTo() puts the current point on the circle at 150 degrees without drawing;
        // otherwise arcTo() would first draw a line to its start. The clockwise sweep of 300
        // degrees leaves a 60 degree gap on the left, and the arrowhead sits by its upper end.
        path.arcMoveTo(QRectF(4, 4, 16, 16), 150);
        path.arcTo(QRectF(4, 4, 16, 16), 150, -300);
        path.moveTo(4.2, 6); path.lineTo(5.1, 8.2 + 0.8); path.lineTo(8, 8.3);
        path.moveTo(12, 8); path.lineTo(12, 12); path.lineTo(15, 14);
        break;
    case SettingsIcon::globe:
        // The narrow ellipse has the same vertical radius of 9 as the circle, so the two touch at
        // the top and the bottom.
        path.addEllipse(QPointF(12, 12), 9, 9); path.addEllipse(QPointF(12, 12), 4, 9);
        path.moveTo(3, 12); path.lineTo(21, 12);
        break;
    case SettingsIcon::lightBulb:
        path.moveTo(9, 17); path.lineTo(9, 14.5); path.cubicTo(6.5, 13, 5.5, 11, 5.5, 9.5); path.cubicTo(5.5, 5.5, 8.5, 3, 12, 3);
        path.cubicTo(15.5, 3, 18.5, 5.5, 18.5, 9.5); path.cubicTo(18.5, 11, 17.5, 13, 15, 14.5); path.lineTo(15, 17); path.closeSubpath();
        path.moveTo(10, 20.5); path.lineTo(14, 20.5);
        break;
    case SettingsIcon::bug:
        path.addRoundedRect(QRectF(7.5, 7, 9, 13), 4.5, 4.5);
        path.moveTo(9, 7); path.quadTo(12, 2, 15, 7); path.moveTo(12, 11); path.lineTo(12, 20);
        // The legs end on the sides of the body, at x = 7.5 and 7.5 + 9 = 16.5.
        path.moveTo(3, 10); path.lineTo(7.5, 11.5); path.moveTo(21, 10); path.lineTo(16.5, 11.5);
        path.moveTo(3, 17); path.lineTo(7.5, 16); path.moveTo(21, 17); path.lineTo(16.5, 16);
        break;
    case SettingsIcon::manageAccounts:
    case SettingsIcon::person:
    case SettingsIcon::group:
        // The three icons share a head, centred for person and moved left to 10 for the other two,
        // which need room on the right. The break inside each if block leaves the switch, so only
        // manageAccounts reaches the small ring with its four ticks.
        path.addEllipse(QPointF(icon == SettingsIcon::person ? 12 : 10, 8), 3.8, 3.8);
        if (icon == SettingsIcon::person) { path.moveTo(4.5, 20.5); path.quadTo(12, 10.5, 19.5, 20.5); break; }
        path.moveTo(3, 20); path.quadTo(10, 11, 15, 17);
        if (icon == SettingsIcon::group) { path.addEllipse(QPointF(17, 9), 3, 3); path.moveTo(17, 14); path.quadTo(20, 14, 21.5, 19); break; }
        path.addEllipse(QPointF(18, 18), 2.3, 2.3); path.moveTo(18, 14); path.lineTo(18, 15.2); path.moveTo(18, 20.8); path.lineTo(18, 22);
        path.moveTo(14, 18); path.lineTo(15.2, 18); path.moveTo(20.8, 18); path.lineTo(22, 18);
        break;
    case SettingsIcon::send:
        path.moveTo(3, 11); path.lineTo(21, 3); path.lineTo(14, 21); path.lineTo(11, 13); path.closeSubpath();
        path.moveTo(11, 13); path.lineTo(21, 3);
        break;
    case SettingsIcon::trash:
        path.moveTo(4, 6.5); path.lineTo(20, 6.5); path.moveTo(9, 6.5); path.lineTo(9.5, 3.5); path.lineTo(14.5, 3.5); path.lineTo(15, 6.5);
        path.moveTo(6, 6.5); path.lineTo(7, 20.5); path.lineTo(17, 20.5); path.lineTo(18, 6.5);
        path.moveTo(10, 10); path.lineTo(10, 17); path.moveTo(14, 10); path.lineTo(14, 17);
        break;
    case SettingsIcon::plus:
        path.moveTo(12, 4); path.lineTo(12, 20); path.moveTo(4, 12); path.lineTo(20, 12);
        break;
    case SettingsIcon::textLines:
        path.moveTo(4, 6); path.lineTo(20, 6); path.moveTo(4, 10.5); path.lineTo(20, 10.5);
        path.moveTo(4, 15); path.lineTo(20, 15); path.moveTo(4, 19.5); path.lineTo(13, 19.5);
        break;
    case SettingsIcon::link:
        // The radius is half the height of 7, which makes each shape a pill. They overlap between
        // 10.5 and 13.5, and both outlines stay visible there because nothing is filled.
        path.addRoundedRect(QRectF(2.5, 8.5, 11, 7), 3.5, 3.5); path.addRoundedRect(QRectF(10.5, 8.5, 11, 7), 3.5, 3.5);
        break;
    case SettingsIcon::picture:
        path.addRoundedRect(QRectF(3, 4, 18, 16), 2, 2); path.addEllipse(QPointF(8.5, 9), 1.8, 1.8);
        path.moveTo(3.5, 18); path.lineTo(9, 12.5); path.lineTo(13, 16); path.lineTo(16, 13); path.lineTo(20.5, 17.5);
        break;
    case SettingsIcon::videoCamera:
        path.addRoundedRect(QRectF(2.5, 6, 13, 12), 2, 2);
        path.moveTo(15.5, 10.5); path.lineTo(21.5, 7); path.lineTo(21.5, 17); path.lineTo(15.5, 13.5);
        break;
    case SettingsIcon::document:
    case SettingsIcon::article:
        path.moveTo(6, 2.5); path.lineTo(14, 2.5); path.lineTo(19, 7.5); path.lineTo(19, 21.5); path.lineTo(6, 21.5); path.closeSubpath();
        path.moveTo(14, 2.5); path.lineTo(14, 7.5); path.lineTo(19, 7.5);
        // The text lines are all that sets article apart from document.
        if (icon == SettingsIcon::article) { path.moveTo(9, 12); path.lineTo(16, 12); path.moveTo(9, 15.5); path.lineTo(16, 15.5); path.moveTo(9, 19); path.lineTo(13, 19); }
        break;
    case SettingsIcon::microphone:
        path.addRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        path.moveTo(5.5, 11); path.quadTo(5.5, 17.5, 12, 17.5); path.quadTo(18.5, 17.5, 18.5, 11);
        path.moveTo(12, 17.5); path.lineTo(12, 21);
        break;
    case SettingsIcon::mapPin:
        path.moveTo(12, 21.5); path.cubicTo(6, 15, 5, 12, 5, 9.5); path.cubicTo(5, 5.5, 8, 2.5, 12, 2.5);
        path.cubicTo(16, 2.5, 19, 5.5, 19, 9.5); path.cubicTo(19, 12, 18, 15, 12, 21.5);
        path.addEllipse(QPointF(12, 9.5), 2.5, 2.5);
        break;
    case SettingsIcon::eye:
        // A quadratic curve reaches only halfway to its control point here: with the ends at y =
        // 12 and the controls at 1 and 23, the lids peak at 6.5 and 17.5. The controls can
        // therefore lie far outside the visible shape.
        path.moveTo(2.5, 12); path.quadTo(12, 1, 21.5, 12); path.quadTo(12, 23, 2.5, 12);
        path.addEllipse(QPointF(12, 12), 3, 3);
        break;
    case SettingsIcon::keyboard:
        path.addRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        for (double x : {6.0, 9.5, 13.0, 16.5}) { path.moveTo(x, 9.5); path.lineTo(x + 1, 9.5); }
        path.moveTo(7, 14.5); path.lineTo(17, 14.5);
        break;
    case SettingsIcon::volume:
        path.moveTo(4, 9); path.lineTo(8, 9); path.lineTo(13, 5); path.lineTo(13, 19); path.lineTo(8, 15); path.lineTo(4, 15); path.closeSubpath();
        path.moveTo(16, 9); path.quadTo(18, 12, 16, 15); path.moveTo(18.5, 6.5); path.quadTo(22.5, 12, 18.5, 17.5);
        break;
    case SettingsIcon::palette:
        path.moveTo(12, 3); path.cubicTo(6, 3, 3, 7.5, 3, 12); path.cubicTo(3, 17, 7, 21, 12, 21); path.quadTo(14, 21, 13.5, 19);
        path.quadTo(12.5, 16, 15.5, 16); path.lineTo(17.5, 16); path.quadTo(21, 16, 21, 12); path.cubicTo(21, 7, 17, 3, 12, 3);
        path.addEllipse(QPointF(8, 11), 1.2, 1.2); path.addEllipse(QPointF(11, 7.5), 1.2, 1.2); path.addEllipse(QPointF(15.5, 8.5), 1.2, 1.2);
        break;
    case SettingsIcon::textSize:
        // Both crossbars are fitted to their legs: at y = 14 the large letter's legs are at about
        // 5 and 12, and at y = 16 the small one's at about 15.7 and 20.3.
        path.moveTo(3, 19); path.lineTo(8.5, 5); path.lineTo(14, 19); path.moveTo(5, 14); path.lineTo(12, 14);
        path.moveTo(14.5, 19); path.lineTo(18, 10.5); path.lineTo(21.5, 19); path.moveTo(15.7, 16); path.lineTo(20.3, 16);
        break;
    case SettingsIcon::hand:
        path.moveTo(7, 12); path.lineTo(7, 5.5); path.quadTo(8.5, 4, 10, 5.5); path.lineTo(10, 11); path.lineTo(10, 4);
        path.quadTo(11.5, 2.5, 13, 4); path.lineTo(13, 11); path.lineTo(13, 5); path.quadTo(14.5, 3.5, 16, 5); path.lineTo(16, 12);
        path.lineTo(16, 8); path.quadTo(17.5, 6.5, 19, 8); path.lineTo(19, 14); path.cubicTo(19, 19, 16, 21.5, 12.5, 21.5);
        path.cubicTo(9, 21.5, 7.5, 19.5, 5, 15); path.quadTo(4.5, 12.5, 7, 13.5);
        break;
    case SettingsIcon::block:
        // The bar ends on the circle: 9 times 0.707 is about 6.4, so it runs from 12 - 6.4 = 5.6
        // to 12 + 6.4 = 18.4.
        path.addEllipse(QPointF(12, 12), 9, 9); path.moveTo(5.6, 5.6); path.lineTo(18.4, 18.4);
        break;
    case SettingsIcon::timer:
        path.addEllipse(QPointF(12, 13.5), 8, 8); path.moveTo(9.5, 2.5); path.lineTo(14.5, 2.5);
        path.moveTo(12, 13.5); path.lineTo(12, 9);
        break;
    case SettingsIcon::menu:
        path.moveTo(4, 6.5); path.lineTo(20, 6.5); path.moveTo(4, 12); path.lineTo(20, 12); path.moveTo(4, 17.5); path.lineTo(20, 17.5);
        break;
    case SettingsIcon::download:
        path.moveTo(12, 3); path.lineTo(12, 15); path.moveTo(7, 10); path.lineTo(12, 15); path.lineTo(17, 10);
        path.moveTo(4, 17); path.lineTo(4, 20.5); path.lineTo(20, 20.5); path.lineTo(20, 17);
        break;
    case SettingsIcon::sticker:
        path.moveTo(14, 21); path.lineTo(7, 21); path.quadTo(3, 21, 3, 17); path.lineTo(3, 7); path.quadTo(3, 3, 7, 3);
        // Closing the outline draws the slanted edge from (21, 14) back to (14, 21); the next
        // strokes add the folded corner behind it.
        path.lineTo(17, 3); path.quadTo(21, 3, 21, 7); path.lineTo(21, 14); path.closeSubpath();
        path.moveTo(14, 21); path.lineTo(14, 17); path.quadTo(14, 14, 17, 14); path.lineTo(21, 14);
        path.moveTo(8, 9); path.lineTo(8, 10); path.moveTo(14, 9); path.lineTo(14, 10);
        break;
    case SettingsIcon::vibrate:
        path.addRoundedRect(QRectF(8, 4, 8, 16), 2, 2);
        path.moveTo(5, 8); path.lineTo(3.5, 10); path.lineTo(5, 12); path.lineTo(3.5, 14); path.lineTo(5, 16);
        path.moveTo(19, 8); path.lineTo(20.5, 10); path.lineTo(19, 12); path.lineTo(20.5, 14); path.lineTo(19, 16);
        break;
    case SettingsIcon::moon:
        // The first curve is the hollow inner edge; the other three go round the outside and
        // return to (20, 14.5).
        path.moveTo(20, 14.5); path.cubicTo(15, 17, 8, 13.5, 9.5, 4); path.cubicTo(5.5, 5.5, 3.5, 9, 3.5, 12.5);
        path.cubicTo(3.5, 17.5, 7.5, 20.5, 12, 20.5); path.cubicTo(15.5, 20.5, 18.5, 18, 20, 14.5);
        break;
    case SettingsIcon::check:
        path.moveTo(5, 12.5); path.lineTo(10, 17.5); path.lineTo(19.5, 7);
        break;
    }
    p.drawPath(path);
}

}  // namespace

void paintSettingsIcon(QPainter& p, SettingsIcon icon, const QRectF& box, const QColor& color) {
    // The caller keeps painting with the same painter, as SettingRow does for its title, so the
    // transform, pen, brush and render hint are put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The move comes before the scaling so that the box's corner is taken in the caller's units.
    // For a 22 x 22 box at (16, 15) the scale is 22/24 and the grid's centre (12, 12) lands on
    // (27, 26). A box that is not square stretches the icon.
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    // The width is in grid units and scales with the icon: 1.8 becomes 1.65 in a 22 wide box.
    QPen pen(color, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // Without this a brush left by the caller would fill the closed shapes.
    p.setBrush(Qt::NoBrush);
    settingsIconPath(p, icon);
    p.restore();
}

QIcon settingsQIcon(SettingsIcon icon, const QColor& color, int size) {
    // The pixmap holds twice the size in pixels, and the ratio of 2 lets the painter still work in
    // logical units: size 20 gives 40 x 40 pixels, painted as 0 to 20. This keeps the lines sharp
    // on high-density screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined contents, so it must be cleared before the strokes are drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintSettingsIcon(p, icon, QRectF(0, 0, size, size), color);
    // Painting has to end before the pixmap is handed to the icon, as the painter would otherwise
    // still be active on it.
    p.end();
    return QIcon(pixmap);
}

}  // namespace fenk::ui::settings
