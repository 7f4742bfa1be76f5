/*
 * Resolves the client, session and user id on every call through one static NotebookEnv, so a hook
 * set later counts from the next call.
 */
#include "ui/notebook/notebook_env.h"

#include "im/session/im.h"

namespace fenk::ui::notebook {

NotebookEnv& notebookEnv() {
    static NotebookEnv env;
    return env;
}

api::BizApi& notebookBiz() { return notebookEnv().biz ? notebookEnv().biz() : Im::I().biz(); }

Im& notebookIm() { return notebookEnv().im ? notebookEnv().im() : Im::I(); }

QString notebookMe() { return notebookEnv().me ? notebookEnv().me() : Im::I().userID().value_or(QString()); }

}  // namespace fenk::ui::notebook
