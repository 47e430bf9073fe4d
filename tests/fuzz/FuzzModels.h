#pragma once

#include "FuzzSupport.h"

#include "model/JsonReader.h"

#include <QJsonObject>

#include <optional>

namespace telvora::fuzz {

// The model `json` reads as, or none when its reader refused it; a refusal is
// a ParseError with a text.
template<typename Model>
std::optional<Model> readModel(const QJsonObject &json)
{
    try {
        return Model::fromJson(json);
    } catch (const ParseError &e) {
        FUZZ_CHECK(!e.message().isEmpty(), "a ParseError without text");
        return std::nullopt;
    }
}

// The same for a model that compares: reading is deterministic.
template<typename Model>
std::optional<Model> readModelTwice(const QJsonObject &json)
{
    const std::optional<Model> first = readModel<Model>(json);
    FUZZ_CHECK(readModel<Model>(json) == first, "the same JSON read twice gave two models");
    return first;
}

} // namespace telvora::fuzz
