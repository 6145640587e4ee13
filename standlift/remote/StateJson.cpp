/*
 * Turns a ShowState into the remote's JSON object. Stands, run-order entries and presets each
 * become an array of small objects beside the top-level speaker and online fields, with the
 * current entry next to the entries under runOrder. StateMessage wraps that object as the payload
 * of a compact state message.
 */
#include "StateJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

namespace lecterna {

QJsonObject StateToJson(const ShowState& state) {
    QJsonArray stands;
    for (const StandView& s : state.Stands)
        stands.append(
            QJsonObject{{"stand", s.Stand}, {"actual", s.Actual}, {"target", s.Target}, {"online", s.Online}});
    QJsonArray entries;
    for (const RunOrderEntryView& e : state.Entries)
        entries.append(QJsonObject{{"entry", e.Entry}, {"preset", e.Preset}, {"name", QString::fromStdString(e.Name)}});
    QJsonArray presets;
    for (const PresetView& p : state.Presets)
        presets.append(QJsonObject{{"preset", p.Preset}, {"name", QString::fromStdString(p.Name)}});
    return QJsonObject{{"speaker", QString::fromStdString(state.Speaker)},
                       {"online", state.Online},
                       {"stands", stands},
                       {"runOrder", QJsonObject{{"current", state.CurrentEntry}, {"entries", entries}}},
                       {"presets", presets}};
}

QByteArray StateMessage(const ShowState& state) {
    return QJsonDocument(QJsonObject{{"tag", "state"}, {"payload", StateToJson(state)}}).toJson(QJsonDocument::Compact);
}

}  // namespace lecterna
