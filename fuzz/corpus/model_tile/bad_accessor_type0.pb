
9
75
.
MESHES$[[{"indices":{"count":5,"type":0}}]]"