#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

// Long exact outputs kept in one JSON file beside the tests, one entry per name. Running the
// tests with KESTRUNE_REGENERATE_GOLDEN=1 writes the entries anew instead of comparing them:
// only on purpose, after a change whose new output has been read and found right.

namespace kestrune::test {

inline QString goldenPath() {
    return QStringLiteral(KESTRUNE_LEARN_GOLDEN);
}

inline nlohmann::json readGolden() {
    QFile file(goldenPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return nlohmann::json::object();
    }
    auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    return json.is_object() ? json : nlohmann::json::object();
}

inline void expectGolden(const std::string& name, const nlohmann::json& actual) {
    if (qEnvironmentVariable("KESTRUNE_REGENERATE_GOLDEN") == QStringLiteral("1")) {
        nlohmann::json all = readGolden();
        all[name] = actual;
        QFile file(goldenPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(all.dump(1) + "\n"));
        return;
    }
    const nlohmann::json all = readGolden();
    ASSERT_TRUE(all.contains(name))
        << "no golden entry " << name << " in " << goldenPath().toStdString();
    const nlohmann::json& expected = all[name];
    if (expected == actual) {
        return;
    }
    // Name the first difference rather than print two long documents.
    const nlohmann::json patch = nlohmann::json::diff(expected, actual);
    ADD_FAILURE() << "golden " << name << " differs: " << patch.dump().substr(0, 2000);
}

} // namespace kestrune::test
