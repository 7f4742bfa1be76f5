#pragma once
// The Me tab's header: avatar with a camera badge (changes the avatar), the
// nickname, the UID line and the account label, and two round buttons (my QR
// code, edit profile). A click anywhere else opens the profile.
#include <QWidget>

#include <functional>
#include <optional>

namespace fenk::ui::me {

struct MeHeaderData {
    QString userID{};
    QString nickname{};
    std::optional<QString> faceURL{};
    qint64 uid = 0;  // 0: no UID line
    bool prettyUid = false;
    QString accountLabel{};  // "" : no label line
};

struct MeHeaderActions {
    std::function<void()> profile{};
    std::function<void()> avatar{};
    std::function<void()> qr{};
};

class MeHeader : public QWidget {
    Q_OBJECT
public:
    MeHeader(MeHeaderActions actions, QWidget* parent = nullptr);
    void setData(const MeHeaderData& data);
    const MeHeaderData& data() const { return data_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MeHeaderActions actions_;
    MeHeaderData data_;
    QWidget* content_ = nullptr;
};

}  // namespace fenk::ui::me
