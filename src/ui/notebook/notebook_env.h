#pragma once
// Where the notebook's screens take the back-end client and the signed-in
// user from: the signed-in account (Im) unless a test points them elsewhere.
#include <QString>

#include <functional>

namespace fenk {
class Im;
}
namespace fenk::api {
class BizApi;
}

namespace fenk::ui::notebook {

struct NotebookEnv {
    std::function<api::BizApi&()> biz{};
    std::function<QString()> me{};
    // The IM session that sends note cards and whose friends and chats are
    // picked from (the signed-in one by default).
    std::function<Im&()> im{};
};
NotebookEnv& notebookEnv();
api::BizApi& notebookBiz();
Im& notebookIm();
QString notebookMe();

}  // namespace fenk::ui::notebook
