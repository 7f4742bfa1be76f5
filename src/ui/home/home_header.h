#pragma once
// The title row above the tab body: in the wide sidebar a 52 px row with a
// left slot, the centred title and a right slot; in the narrow layout the
// 60 px top bar with the title on the left and the actions on the right.
// The title follows the connection; the actions follow the tab.
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace fenk {
class Im;
}

namespace fenk::ui {

class HomeHeader : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Sidebar, TopBar };
    HomeHeader(Im& im, Mode mode, QWidget* parent = nullptr);

    // Rebuilds the actions for this tab; contactsHidden: whether the contacts tab is hidden.
    void showTab(int tab, bool contactsHidden);
    QString title() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTitle();
    void applyTitle();
    QWidget* button(int icon, const QString& tipKey, const QString& name,
                    std::function<void(QWidget*)> action);
    QWidget* newGroupControl();

    Im& im_;
    Mode mode_;
    int tab_ = -1;
    QString shownFor_;  // what the actions were last built for
    QString fullTitle_;
    QLabel* title_;
    QWidget* spinner_;
    QHBoxLayout* left_;
    QHBoxLayout* right_;
    QWidget* leftBox_;
    QWidget* rightBox_;
};

}  // namespace fenk::ui
