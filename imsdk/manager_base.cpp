#include "imsdk/manager_base.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace fenk::imsdk {
namespace {

// A result text this long (a history page holding long texts, a list of
// thousands of chats) is parsed on a worker: parsing it would hold the UI thread.
constexpr size_t kParseOnWorkerBytes = 256 * 1024;

}  // namespace

Value stringList(const std::vector<std::string>& items) {
    Value::List list;
    for (const auto& item : items) list.emplace_back(item);
    return Value(std::move(list));
}

Value recordList(const std::vector<ImMessage>& records) {
    Value::List list;
    for (const auto& record : records) list.push_back(recordArg(record));
    return Value(std::move(list));
}

QCoro::Task<Value> ManagerBase::call(std::string method, Value args) {
    return client_.invoke(name_, std::move(method), std::move(args));
}

QCoro::Task<std::string> ManagerBase::text(std::string method, Value args) {
    auto pending = call(std::move(method), std::move(args));
    Value result = co_await std::move(pending);
    // Moved out, not copied: a result may be megabytes.
    if (result.isString()) co_return std::move(result.as<std::string>());
    co_return textForm(result);
}

QCoro::Task<> ManagerBase::run(std::string method, Value args) {
    auto pending = call(std::move(method), std::move(args));
    co_await std::move(pending);
}

QCoro::Task<Json> ManagerBase::array(std::string method, Value args) {
    auto pending = text(std::move(method), std::move(args));
    std::string result = co_await std::move(pending);
    // Parsed where it is read: the error, if any, as text (a worker's
    // exception would not cross back).
    const auto parse = [](const std::string& text) -> std::pair<Json, std::string> {
        try {
            return {parseArrayText(text), {}};
        } catch (const std::invalid_argument& e) {
            return {Json(), e.what()};
        }
    };
    std::pair<Json, std::string> parsed;
    if (result.size() >= kParseOnWorkerBytes) {
        // Handed back by pointer: an awaited result is a copy, and a copy of
        // thousands of records would be made on the UI thread.
        QFuture<std::shared_ptr<std::pair<Json, std::string>>> parsing =
            QtConcurrent::run([parse, text = std::move(result)] {
                return std::make_shared<std::pair<Json, std::string>>(parse(text));
            });
        parsed = std::move(*co_await parsing);
    } else {
        parsed = parse(result);
    }
    if (!parsed.second.empty()) throw ImError("decode", parsed.second);
    co_return std::move(parsed.first);
}

QCoro::Task<Json> ManagerBase::json(std::string method, Value args) {
    auto pending = text(std::move(method), std::move(args));
    std::string result = co_await std::move(pending);
    if (result.empty()) co_return Json();
    Json parsed;
    if (result.size() >= kParseOnWorkerBytes) {
        QFuture<std::shared_ptr<Json>> parsing = QtConcurrent::run([text = std::move(result)] {
            return std::make_shared<Json>(Json::parse(text, nullptr, /*allow_exceptions=*/false));
        });
        parsed = std::move(*co_await parsing);
    } else {
        parsed = Json::parse(result, nullptr, /*allow_exceptions=*/false);
    }
    if (parsed.is_discarded()) throw ImError("decode", "IM core result is not JSON");
    co_return parsed;
}

}  // namespace fenk::imsdk
