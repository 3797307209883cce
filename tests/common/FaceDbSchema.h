#pragma once

// The tables of face.db exactly as the program creates them, frozen here so that a change of the
// program's CREATE statements shows as a test failure instead of passing silently, and stored
// files made by earlier builds keep being read.
namespace face_db_schema {

inline constexpr const char* kFacedata =
    "create table facedata(id integer primary key,threshold float,name char(50),"
    "address char(50),occupation char(50),otherinfo char(100));";
inline constexpr const char* kCoeff =
    "create table coeff(id int,norm1 float,norm2 float,norm3 float,norm4 float,norm5 float);";
inline constexpr const char* kGallery = "create table gallery(id text);";
inline constexpr const char* kUnfinished = "create table unfinished(id integer primary key);";

}  // namespace face_db_schema
