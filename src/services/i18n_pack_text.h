#pragma once
// Internal: a language pack's flat object of texts read in one pass.
#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace fenk::i18n::detail {

// Every key and text of a JSON object whose values are all texts, in the
// order written (a repeated key appears each time). nullopt for anything
// else (not JSON, not an object, a value of another kind): the general
// reader then decides.
std::optional<std::vector<std::pair<QString, QString>>> flatTextsOf(const QByteArray& bytes);

}  // namespace fenk::i18n::detail
