#pragma once

namespace platform::store {

struct AttributeDescription;
struct RelationshipDescription;
struct EntityDescription;
struct ModelVersion;
struct ModelChain;
struct ObjectID;
struct ChangeSet;
struct SQLiteStore;
class StoreError;
class Object;
class Context;
class MainContext;
class Transaction;
class UnsafeTransaction;
class DataStack;
class Where;
struct OrderBy;

}
