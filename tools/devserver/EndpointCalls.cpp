/*
 * Answers clients that ask where to upload, reading the shared settings anew on each call. The
 * lambdas that registerIn puts in the table hold a pointer to this object, so it must outlive
 * their use.
 */
#include "EndpointCalls.h"

#include <QJsonObject>

namespace devserver {

void EndpointCalls::registerIn(CallTable& table) {
  table["Tavrin.Endpoint.GetEndpoint"] = [this](const RestCall& c) { return endpoint(c); };
  table["Tavrin.Endpoint.GetAllEndpoints"] = [this](const RestCall& c) { return allEndpoints(c); };
}

// Guests ask before they have a code, so the upload endpoint is public.
RestAnswer EndpointCalls::endpoint(const RestCall&) {
  return RestAnswer::success().add("endpoint", settings_.ownAddress());
}

RestAnswer EndpointCalls::allEndpoints(const RestCall&) {
  XmlNode list("endpointList");
  for (const QJsonValue& entry : settings_.endpoints()) {
    // An entry is either an object with its address under endpoint and an optional redirectTo, or
    // a bare address string.
    if (entry.isObject()) {
      const QJsonObject object = entry.toObject();
      XmlNode node("endpoint", object["endpoint"].toString());
      if (object.contains("redirectTo")) node.attribute("redirectTo", object["redirectTo"].toString());
      list.child(std::move(node));
    } else {
      list.child("endpoint", entry.toString());
    }
  }
  return RestAnswer::success().add(std::move(list));
}

}  // namespace devserver
