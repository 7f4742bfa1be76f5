#pragma once
// Shared plumbing of the IM client's managers: one channel call per method,
// and the decoding of the core's result text into records.
#include "imsdk/im_channel_client.h"
#include "imsdk/im_types.h"
#include "imsdk/value_json.h"

#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

namespace fenk::imsdk {

// Builders for call arguments.
Value stringList(const std::vector<std::string>& items);
inline Value jsonArg(const Json& json) {
    return jsonToValue(json);
}
inline Value recordArg(const ImRecord& record) {
    return jsonToValue(record.json());
}
Value recordList(const std::vector<ImMessage>& records);

class ManagerBase {
public:
    const std::string& managerName() const { return name_; }

protected:
    ManagerBase(ImChannelClient& client, std::string name)
        : client_(client), name_(std::move(name)) {}

    // The raw result value.
    QCoro::Task<Value> call(std::string method, Value args = Value(Value::Map{}));
    // The result as text (the core's result text, passed on).
    QCoro::Task<std::string> text(std::string method, Value args = Value(Value::Map{}));
    // For calls whose result nobody reads.
    QCoro::Task<> run(std::string method, Value args = Value(Value::Map{}));
    // The result text as JSON; the empty text gives null. Throws ImError "decode".
    QCoro::Task<Json> json(std::string method, Value args = Value(Value::Map{}));

    template <typename Record>
    QCoro::Task<Record> one(std::string method, Value args = Value(Value::Map{})) {
        auto pending = text(std::move(method), std::move(args));
        const std::string result = co_await std::move(pending);
        co_return decodeOr<Record>([&] { return recordFromText<Record>(result); });
    }
    template <typename Record>
    QCoro::Task<std::vector<Record>> list(std::string method, Value args = Value(Value::Map{})) {
        auto pending = array(std::move(method), std::move(args));
        Json items = co_await std::move(pending);
        std::vector<Record> out;
        out.reserve(items.size());
        for (auto& item : items)
            if (item.is_object()) out.emplace_back(std::move(item));
        co_return out;
    }
    // The result text as a JSON array (items that are not objects kept; the
    // empty text and null give an empty array). Throws ImError "decode".
    QCoro::Task<Json> array(std::string method, Value args = Value(Value::Map{}));

    ImChannelClient& client() { return client_; }

private:
    template <typename T, typename F>
    static T decodeOr(F decode) {
        try {
            return decode();
        } catch (const std::invalid_argument& e) {
            throw ImError("decode", e.what());
        }
    }

    ImChannelClient& client_;
    std::string name_;
};

}  // namespace fenk::imsdk
